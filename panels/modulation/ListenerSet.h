#pragma once

#include <algorithm>
#include <vector>

// The listeners of a panel, called in the order they were added. (JUCE's
// ListenerList trips GCC 12's dangling-pointer check.) A listener removed
// during a call is not called afterwards.
template <typename Listener>
class ListenerSet {
 public:
  void add(Listener* l) {
    if (l != nullptr && !contains(l)) items.push_back(l);
  }
  void remove(Listener* l) {
    auto it = std::find(items.begin(), items.end(), l);
    if (it != items.end()) *it = nullptr;
    if (depth == 0) compact();
  }
  bool contains(Listener* l) const { return std::find(items.begin(), items.end(), l) != items.end(); }
  int size() const { return static_cast<int>(std::count_if(items.begin(), items.end(), [](Listener* l) { return l != nullptr; })); }

  template <typename Call>
  void call(Call&& c) {
    ++depth;
    for (size_t i = 0; i < items.size(); ++i)
      if (auto* l = items[i]) c(*l);
    if (--depth == 0) compact();
  }

 private:
  void compact() { items.erase(std::remove(items.begin(), items.end(), nullptr), items.end()); }
  std::vector<Listener*> items;
  int depth = 0;
};
