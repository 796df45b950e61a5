#include "LinkOpener.h"

#if JUCE_LINUX
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

#include <utility>

JUCE_IMPLEMENT_SINGLETON(LinkOpener)

namespace {

constexpr int kPollMs = 50;

#if JUCE_LINUX
// xdg-open with the address, found on the PATH as a shell finds it, in a
// session of its own, with its output discarded and none of the host's files
// open in it. The process id, or -1 when it could not be started.
int startOpener(const juce::String& address) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
#ifdef POSIX_SPAWN_SETSID
  posix_spawnattr_setflags(&attributes, static_cast<short>(POSIX_SPAWN_SETSID));
#endif
  char program[] = "xdg-open";
  char* argv[] = {program, const_cast<char*>(address.toRawUTF8()), nullptr};
  pid_t pid = -1;
  const int failed = posix_spawnp(&pid, program, &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return failed == 0 ? static_cast<int>(pid) : -1;
}
#endif

}  // namespace

LinkOpener::~LinkOpener() {
  stopTimer();
  clearSingletonInstance();
}

void LinkOpener::open(const juce::URL& url, Done done) {
#if JUCE_LINUX
  running.push_back({startOpener(url.toString(true)), std::move(done), juce::Time::getMillisecondCounter()});
  if (!isTimerRunning()) startTimer(kPollMs);
#else
  const bool opened = url.launchInDefaultBrowser();
  if (done) done(opened);
#endif
}

void LinkOpener::timerCallback() {
  // Answers go out after the walk: one may open the next address.
  std::vector<std::pair<Done, bool>> answers;
  const auto now = juce::Time::getMillisecondCounter();
  for (auto it = running.begin(); it != running.end();) {
    bool finished = true, opened = false;
#if JUCE_LINUX
    if (it->pid > 0) {
      int status = 0;
      const pid_t result = waitpid(static_cast<pid_t>(it->pid), &status, WNOHANG);
      if (result == 0)
        finished = false;
      else if (result == static_cast<pid_t>(it->pid))
        opened = WIFEXITED(status) && WEXITSTATUS(status) == 0;
      else
        opened = true;  // a host that reaps its children itself leaves nothing to read
    }
#endif
    if (!finished && it->done && now - it->since > static_cast<juce::uint32>(kPatienceMs))
      answers.emplace_back(std::exchange(it->done, nullptr), true);
    if (finished) {
      if (it->done) answers.emplace_back(std::move(it->done), opened);
      it = running.erase(it);
    } else {
      ++it;
    }
  }
  if (running.empty()) stopTimer();
  for (auto& [done, opened] : answers) done(opened);
}
