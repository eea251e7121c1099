#include "BoundedLockFreeQueue.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

TEST(BoundedLockFreeQueue, KeepsOrderAcrossWrapsAndDropsWhatAFullQueueCannotHold) {
    BoundedLockFreeQueue<int> queue(3);
    ASSERT_EQ(queue.capacity(), 4u);
    std::vector<int> taken;
    std::vector<std::size_t> positions;
    int value = 0;
    std::size_t position = 0;
    for (int round = 0; round < 3; ++round) {  // three times round the four slots
        for (int i = 0; i < 6; ++i) queue.push(round * 10 + i);  // the last two do not fit
        while (queue.pop(value, &position)) {
            taken.push_back(value);
            positions.push_back(position);
        }
    }
    EXPECT_EQ(taken, (std::vector<int>{0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23}));
    EXPECT_EQ(positions, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(queue.droppedCount(), 6u);
    EXPECT_EQ(queue.pushedCount(), 12u);
}

TEST(BoundedLockFreeQueue, PopMovesOutSoTheSlotHoldsNoReference) {
    BoundedLockFreeQueue<std::shared_ptr<int>> queue(2);
    auto shared = std::make_shared<int>(7);
    queue.push(shared);
    std::shared_ptr<int> out;
    ASSERT_TRUE(queue.pop(out));
    out.reset();
    EXPECT_EQ(shared.use_count(), 1);
}

// Many producers (render threads of several instances), one consumer (the main queue): every value arrives
// once, and each producer's values in the order it pushed them.
TEST(BoundedLockFreeQueue, ManyProducerThreadsAndOneConsumerLoseNothingAndKeepEachProducersOrder) {
    constexpr int kProducers = 4, kEach = 20000;
    BoundedLockFreeQueue<std::pair<int, int>> queue(1024);
    std::vector<std::thread> producers;
    std::atomic<bool> gaveUp{false};
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([&, p] {
            for (int i = 0; i < kEach; ++i)
                if (!spinUntil([&] { return queue.push(std::pair{p, i}) || gaveUp.load(); })) return;
        });
    std::vector<int> next(kProducers, 0);
    int received = 0;
    bool inOrder = true;
    std::pair<int, int> item;
    // Every value pushed, in turn, as the consumer takes it (a value lost would leave it waiting).
    const bool tookAll = spinUntil([&] {
        if (!queue.pop(item)) return false;
        inOrder = inOrder && item.second == next[std::size_t(item.first)];
        next[std::size_t(item.first)] = item.second + 1;
        return ++received == kProducers * kEach;
    }, std::chrono::minutes(2));
    gaveUp = !tookAll;
    for (auto& producer : producers) producer.join();
    EXPECT_TRUE(tookAll) << "the consumer took " << received << " of the " << kProducers * kEach << " values pushed";
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(next, std::vector<int>(kProducers, kEach));
}
