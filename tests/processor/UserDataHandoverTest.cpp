/*
 * Checks that a writer's published blocks reach a reader through take() and current(): take()
 * returns a slot only after a new publish, and only the newest untaken block, and no publish
 * writes into the slot the reader holds, even from another thread.
 */
#include <gtest/gtest.h>

#include "UserDataHandover.h"

#include <atomic>
#include <thread>

namespace {
UserDataHandover::Block filled(uint8_t value) {
  UserDataHandover::Block b;
  b.fill(value);
  return b;
}
}  // namespace

TEST(UserDataHandover, ReaderSeesOnlyTheLatestPublishedBlock) {
  UserDataHandover h;
  EXPECT_EQ(h.take(), nullptr);
  EXPECT_FALSE(h.current().hasData);

  h.publish(filled(1), true);
  h.publish(filled(2), true);  // replaces the untaken one
  const auto* slot = h.take();
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->data[0], 2);
  EXPECT_EQ(h.take(), nullptr);

  h.publish(filled(3), false);
  EXPECT_EQ(slot->data[4095], 2) << "the slot in use is never the one being written";
  slot = h.take();
  ASSERT_NE(slot, nullptr);
  EXPECT_FALSE(slot->hasData);
  EXPECT_EQ(&h.current(), slot);
}

TEST(UserDataHandover, BlockInUseStaysWholeWhileAWriterPublishes) {
  UserDataHandover h;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 20000; ++i) h.publish(filled(static_cast<uint8_t>(i & 0xFF)), true);
    done = true;
  });

  int torn = 0;
  while (!done) {
    h.take();
    const auto& slot = h.current();
    const uint8_t first = slot.data[0];
    // Each block holds one value throughout, so any byte unlike the first means the reader's slot
    // was written while being read; a second pass widens that window.
    for (int pass = 0; pass < 2; ++pass)
      for (uint8_t byte : slot.data) torn += byte != first ? 1 : 0;
  }
  writer.join();
  EXPECT_EQ(torn, 0);
}
