#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>

// Points HOME and XDG_CONFIG_HOME at a fresh temporary folder for the lifetime of
// the object, so nothing a test writes can reach the real user's folders.
class TempHome {
 public:
  TempHome() {
    saveVar("HOME", oldHome, hadHome);
    saveVar("XDG_CONFIG_HOME", oldXdg, hadXdg);
    char pattern[] = "/tmp/quorvex-home-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    path = made != nullptr ? made : "";
    ::setenv("HOME", path.c_str(), 1);
    const std::string config = path + "/.config";
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  }

  ~TempHome() {
    if (!path.empty()) juce::File(path).deleteRecursively();
    restoreVar("HOME", oldHome, hadHome);
    restoreVar("XDG_CONFIG_HOME", oldXdg, hadXdg);
  }

  bool isValid() const { return !path.empty(); }
  juce::File folder() const { return juce::File(path); }

 private:
  static void saveVar(const char* name, std::string& value, bool& had) {
    const char* v = std::getenv(name);
    had = v != nullptr;
    value = had ? v : "";
  }
  static void restoreVar(const char* name, const std::string& value, bool had) {
    if (had) ::setenv(name, value.c_str(), 1);
    else ::unsetenv(name);
  }

  std::string path, oldHome, oldXdg;
  bool hadHome = false, hadXdg = false;
};
