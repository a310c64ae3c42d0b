// The feed cache's writer thread: the end of the program and a failed write.
#include "QNCacheWriter.h"

#include <algorithm>
#include <thread>

#include "HeldCacheStore.h"
#include "QuillonFixture.h"

namespace qn::test {
namespace {

using orvel::Value;

class QNCacheWriterTest : public QuillonFixture {
protected:
    static Value::Dictionary Save(int number) { return {{"Items", Value(number)}}; }
    HeldCacheStore held_;
};

// Quitting waits for the save under way and the one still waiting; so does the writer's end.
TEST_F(QNCacheWriterTest, TheEndWaitsUntilThePendingSaveIsWritten) {
    {
        QNCacheWriter writer(held_.store());
        writer.save(Save(1));
        ASSERT_TRUE(held_.waitUntilBegun(1));
        writer.save(Save(2));
        std::size_t writtenWhenFinished = 0;
        std::thread quitting([&] {
            EXPECT_TRUE(writer.finish());
            writtenWhenFinished = held_.written().size();
        });
        held_.release();
        ASSERT_TRUE(held_.waitUntilBegun(2));
        held_.release();
        quitting.join();
        EXPECT_EQ(writtenWhenFinished, 2u);

        writer.save(Save(3));
        ASSERT_TRUE(held_.waitUntilBegun(3));
        writer.save(Save(4));
        held_.release(2);
    }
    EXPECT_EQ(held_.written(), (std::vector<Value::Dictionary>{Save(1), Save(2), Save(3), Save(4)}));
    EXPECT_FALSE(held_.gaveUp());
}

// A failed write is logged as a failed synchronisation; the next save writes again.
TEST_F(QNCacheWriterTest, AFailedWriteIsLoggedAndTheNextSaveWrites) {
    std::vector<Value::Dictionary> stored;
    QNCacheWriter writer([&](Value::Dictionary sections, std::string* error) {
        stored.push_back(std::move(sections));
        if (stored.size() > 1) return true;
        *error = "No space left on device";
        return false;
    });
    writer.save(Save(1));
    EXPECT_FALSE(writer.finish());
    const auto log = Log();
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "[?] failed to synchronize user default: OPML/Feed/Items (No space left on device)"),
              log.end());
    writer.save(Save(2));
    EXPECT_TRUE(writer.finish());
    EXPECT_EQ(stored, (std::vector<Value::Dictionary>{Save(1), Save(2)}));
}

}  // namespace
}  // namespace qn::test
