/*
 * Writes three entries through one log and compares what reached stderr with what the shared store
 * kept.
 */
#include "OSLog.h"

#include <gtest/gtest.h>

// Every entry is captured; the terminal gets each but the debug ones.
TEST(OSLogStore, EchoesEveryTypeButDebugAndCapturesThemAll) {
    auto& store = OSLogStore::shared();
    store.startCapturing();
    testing::internal::CaptureStderr();
    const OSLog log("test", "echo");
    os_log_write(log, OSLogType::info, "said");
    os_log_write(log, OSLogType::debug, "whispered");
    os_log_write(log, OSLogType::error, "shouted");
    const std::string echoed = testing::internal::GetCapturedStderr();
    // The store is shared across the process, so capturing is ended here; the entries stay
    // readable afterwards.
    store.stopCapturing();
    EXPECT_EQ(echoed, "[test:echo] info: said\n[test:echo] error: shouted\n");
    ASSERT_EQ(store.entries().size(), 3u);
    EXPECT_EQ(store.entries()[1].text, "whispered");
}
