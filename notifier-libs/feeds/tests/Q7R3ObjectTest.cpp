/*
 * Checks the record objects that hold parsed feed data: items, channels, the OPML head and
 * outlines. No input file is needed: the tests fill records through their setters and read them
 * back through their getters. They cover the state of a new record, which keys and texts
 * SetElement acts on, how comment lines are collected, and what a copied outline still holds once
 * its source is emptied.
 */
#include "FeedFixture.h"

namespace ovrss_test {
namespace {

TEST(Q7R3Object, NewRecordsAreEmptyAndTyped) {
    Item item;
    Channel channel;
    OpmlHead head;
    OpmlOutline outline;
    EXPECT_EQ(Std(item.GetObjectType()), "Item");
    EXPECT_EQ(Std(channel.GetObjectType()), "Channel");
    EXPECT_EQ(Std(head.GetObjectType()), "OpmlHead");
    EXPECT_EQ(Std(outline.GetObjectType()), "OpmlOutline");
    EXPECT_TRUE(item.GetTitle().empty() && item.GetCategories().empty());
    EXPECT_TRUE(channel.GetChildItems().empty());
    EXPECT_FALSE(outline.IsComment());
    EXPECT_FALSE(outline.IsBreakpoint());
}

TEST(Q7R3Object, OutlineFlagsTakeOnlyTheExactTextTrue) {
    for (const char* text : {"TRUE", "True", "1", "yes", "true "}) {
        // A new outline for each text, so that no flag can carry over from the text before.
        OpmlOutline outline;
        Q7R3String value(text);
        outline.SetElement(kOutlineIsComment, value);
        outline.SetElement(kOutlineIsBreakpoint, value);
        EXPECT_FALSE(outline.IsComment()) << text;
        EXPECT_FALSE(outline.IsBreakpoint()) << text;
    }
    OpmlOutline outline;
    Q7R3String yes("true");
    outline.SetElement(kOutlineIsComment, yes);
    EXPECT_TRUE(outline.IsComment());
    EXPECT_FALSE(outline.IsBreakpoint());
}

TEST(Q7R3Object, KeysWithoutAFieldChangeNothing) {
    Item item;
    // The value is not empty, so a key that reached some field would show up in one of the getters
    // below.
    Q7R3String value("x");
    item.SetElement(static_cast<ItemKeyType>(5), value);
    EXPECT_TRUE(item.GetTitle().empty() && item.GetDate().empty() && item.GetAuthor().empty() &&
                item.GetLink().empty() && item.GetDescription().empty());
    Channel channel;
    channel.SetElement(static_cast<ChannelKeyType>(6), value);
    channel.SetElement(static_cast<ChannelKeyType>(7), value);
    EXPECT_TRUE(channel.GetTitle().empty() && channel.GetDate().empty());
    // The same value under a key that has a field is stored, so the checks above did not pass
    // merely because SetElement ignores everything.
    item.SetElement(kItemDate, value);
    EXPECT_EQ(Std(item.GetDate()), "x");
}

TEST(Q7R3Object, GetCommentsReplacesWhatTheVectorHeld) {
    Item item;
    Q7R3StringVector lines{"a", "b"};
    item.SetComments(lines);
    Q7R3StringVector out{"old", "older", "oldest"};
    EXPECT_EQ(item.GetComments(out), 2);
    EXPECT_EQ(Joined(out), "a|b");
}

// Every level of an outline reads the lines below it where they lie: the runs are the child's own.
TEST(Q7R3Object, CommentRunsAreReadWhereTheyLie) {
    OpmlOutline child, parent;
    child.AppendComments(Q7R3StringVector{"deep", "rule"});
    parent.AppendComments(Q7R3StringVector{"top"});
    parent.AppendCommentsOf(child);
    ASSERT_EQ(parent.GetCommentRuns().size(), 2u);
    // Equal addresses prove that the parent shares the child's run; a copy with the same lines
    // would fail here.
    EXPECT_EQ(parent.GetCommentRuns()[1].get(), child.GetCommentRuns()[0].get());
    Q7R3StringVector viaRuns, copied;
    for (const auto& run : parent.GetCommentRuns()) viaRuns.insert(viaRuns.end(), run->begin(), run->end());
    parent.GetComments(copied);
    EXPECT_EQ(Joined(viaRuns), Joined(copied));
    EXPECT_EQ(Joined(viaRuns), "top|deep|rule");
}

TEST(Q7R3Object, CopyingAnOutlineCopiesItsWholeSubtree) {
    OpmlOutline grandchild, child, parent;
    Q7R3String text("deep");
    grandchild.SetText(text);
    Q7R3StringVector lines{"rule"};
    grandchild.SetComments(lines);
    child.GetChildOutlines().push_back(grandchild);
    parent.GetChildOutlines().push_back(child);
    OpmlOutline copy = parent;
    // Emptying the source destroys its child and grandchild, so the copy can only answer from
    // outlines of its own.
    parent.GetChildOutlines().clear();
    ASSERT_EQ(copy.GetChildOutlines().size(), 1u);
    OpmlOutline& copied = copy.GetChildOutlines()[0].GetChildOutlines().at(0);
    EXPECT_EQ(Std(copied.GetText()), "deep");
    Q7R3StringVector out;
    EXPECT_EQ(copied.GetComments(out), 1);
}

}  // namespace
}  // namespace ovrss_test
