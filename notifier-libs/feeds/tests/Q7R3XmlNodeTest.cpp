/*
 * Tests the DOM-like wrapper that Q7R3XmlFile builds over a libxml2 tree. A test writes a small
 * document, loads it through the fixture and walks from the root element by siblings, child lists,
 * tag searches and attribute maps. The cases fix what each node kind answers, which nodes are left
 * out, and what happens past the end of a list. Others compare the library's comment handling with
 * libxml2's own tree, reload a file object, and run a very long sibling chain on a small stack.
 */
#include <libxml/parser.h>
#include <pthread.h>

#include <fstream>
#include <memory>

#include "FeedFixture.h"

namespace ovrss_test {
namespace {

class Q7R3XmlNodeTest : public FeedFixture {
protected:
    // Writes the text as tree.xml, loads it and returns the root. A failed load is recorded but
    // does not stop the test, and the result is null when there is no root element, so most
    // callers assert it first. The nodes belong to file_: the next Load replaces the tree, and
    // pointers into the old one must not be used after it.
    Q7R3XmlElement* Load(const std::string& text) {
        EXPECT_TRUE(file_.LoadFile(Write("tree.xml", text)));
        return dynamic_cast<Q7R3XmlElement*>(file_.GetRootElement());
    }
    // Names of the nodes of a list, joined with "|".
    static std::string Names(Q7R3XmlNodeList* list) {
        std::string names;
        // A null list gives an empty string, just as an empty list would, so a search that finds
        // nothing can be compared with "".
        for (long index = 0; list && index < list->GetLength(); ++index) {
            names += (index ? "|" : "") + Std(list->GetItem(index)->GetName());
        }
        return names;
    }

    Q7R3XmlFile file_;
};

TEST_F(Q7R3XmlNodeTest, EachKindAnswersItsNameValueAndType) {
    Q7R3XmlElement* root =
        Load("<r xmlns:dc='urn:dc'><dc:date>d</dc:date>text<![CDATA[<raw>]]><!--note--></r>");
    ASSERT_NE(root, nullptr);
    struct Expected {
        const char* name;
        const char* value;
        int type;
    };
    // The types are the DOM's node type numbers. An element has no value of its own: the "d"
    // inside dc:date belongs to its text child.
    const Expected expected[] = {
        {"dc:date", "", 1}, {"#text", "text", 3}, {"#cdata", "<raw>", 4}, {"#comment", "note", 8}};
    Q7R3XmlNode* node = root->GetFirstChild();
    for (const Expected& e : expected) {
        ASSERT_NE(node, nullptr) << e.name;
        EXPECT_EQ(Std(node->GetName()), e.name);
        EXPECT_EQ(Std(node->GetValue()), e.value);
        EXPECT_EQ(node->GetType(), e.type);
        EXPECT_EQ(node->GetParentNode(), root);
        node = node->GetNextSibling();
    }
    EXPECT_EQ(node, nullptr);
    EXPECT_EQ(file_.GetType(), 9);
    EXPECT_EQ(Std(file_.GetName()), "#document");
    EXPECT_EQ(file_.GetFirstChild(), root);
    // The root has no parent here although the document names it as its first child, so a climb
    // through GetParentNode ends at the root element.
    EXPECT_EQ(root->GetParentNode(), nullptr);
    // Asked of the document, a tag search answers null even for the root's own name; searches
    // start from an element.
    EXPECT_EQ(file_.GetElementsByTagName("r"), nullptr);
}

// A processing instruction or an entity reference used to end the sibling chain.
TEST_F(Q7R3XmlNodeTest, ProcessingInstructionsAndEntityReferencesHideNoLaterSibling) {
    // Because the document names an external subset, an undeclared entity is not a fatal error,
    // and libxml2 keeps the reference as a node of its own.
    Q7R3XmlElement* root =
        Load("<!DOCTYPE r SYSTEM 'absent.dtd'><r><a/><?pi data?><b/>before&undeclared;after<c/></r>");
    ASSERT_NE(root, nullptr);
    // The instruction and the reference are left out, but the texts on either side of the
    // reference stay two nodes, which puts "after" at index 3 and c at 4.
    EXPECT_EQ(Names(root->GetChildNodes()), "a|b|#text|#text|c");
    EXPECT_EQ(Std(root->GetChildNodes()->GetItem(3)->GetValue()), "after");
    // One step back from c and one forward must give the same node object, not merely an equal
    // one.
    EXPECT_EQ(root->GetChildNodes()->GetItem(4)->GetPreviousSibling()->GetNextSibling(),
              root->GetChildNodes()->GetItem(4));
}

TEST_F(Q7R3XmlNodeTest, TagListsSearchEveryDepthAndCacheOnlyWhatTheyFind) {
    Q7R3XmlElement* root = Load("<r><a><b>t</b><!--c--></a><b/></r>");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetElementsByTagName("missing"), nullptr);
    // The second call checks that the first miss left nothing behind that would be handed out now.
    EXPECT_EQ(root->GetElementsByTagName("missing"), nullptr);
    // "*" takes in nodes of other kinds too, in document order, but not the root the search starts
    // from.
    Q7R3XmlNodeList* all = root->GetElementsByTagName("*");
    EXPECT_EQ(Names(all), "a|b|#text|#comment|b");
    // The same list object comes back, so a caller that deleted it would break the next search.
    EXPECT_EQ(root->GetElementsByTagName("*"), all);
    EXPECT_EQ(Names(root->GetElementsByTagName("b")), "b|b");
    EXPECT_EQ(Names(root->GetChildNodes()), "a|b");  // not deep: no grandchild
    EXPECT_EQ(all->GetItem(-1), nullptr);
    EXPECT_EQ(all->GetItem(5), nullptr);
    EXPECT_EQ(Std(all->GetItem(2)->GetValue()), "t");  // downward after upward
    // A child list exactly where there is a first child.
    EXPECT_EQ(Names(all->GetItem(0)->GetChildNodes()), "b|#comment");
    // An empty element and a text have no first child, so they answer null and not an empty list.
    EXPECT_EQ(all->GetItem(4)->GetChildNodes(), nullptr);
    EXPECT_EQ(all->GetItem(2)->GetChildNodes(), nullptr);
}

TEST_F(Q7R3XmlNodeTest, TagNamesMatchPrefixAndLocalNameWholly) {
    // The default namespace puts date and dc in a namespace without giving them a prefix, so their
    // names have no colon.
    Q7R3XmlElement* root = Load("<r xmlns:dc='urn:dc' xmlns='urn:default'><dc:date/><date/><dc/></r>");
    ASSERT_NE(root, nullptr);
    struct Case {
        const char* tag;
        const char* found;
    };
    // "date" finds only the element without a prefix, although dc:date ends in it, and "dc" finds
    // the element of that name, not the prefix. Shortened, lengthened or half-empty names find
    // nothing, and an empty tag is no wildcard.
    const Case cases[] = {
        {"dc:date", "dc:date"}, {"date", "date"}, {"dc", "dc"},  {"dc:dat", ""}, {"dc:datex", ""},
        {"dcx:date", ""},       {"dc:", ""},      {":date", ""}, {"d", ""},      {"", ""},
        {"dc date", ""}};
    for (const Case& c : cases) {
        EXPECT_EQ(Names(root->GetElementsByTagName(c.tag)), c.found) << c.tag;
    }
}

TEST_F(Q7R3XmlNodeTest, AttributesByLocalNameAndNamespaceDeclarations) {
    Q7R3XmlElement* root =
        Load("<rdf:RDF xmlns:rdf='urn:rdf' xmlns='http://purl.org/rss/1.0/' rdf:about='x' plain='p'/>");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(Std(root->GetAttribute("xmlns")), "http://purl.org/rss/1.0/");
    EXPECT_EQ(Std(root->GetAttribute("xmlns:rdf")), "urn:rdf");
    // An ordinary attribute is found by its local name alone, and its full name gives an empty
    // string. Namespace declarations differ: they are asked for with their xmlns prefix.
    EXPECT_EQ(Std(root->GetAttribute("about")), "x");
    EXPECT_EQ(Std(root->GetAttribute("rdf:about")), "");
    Q7R3XmlNamedNodeMap* attributes = root->GetAttributes();
    ASSERT_EQ(attributes->GetLength(), 4);
    EXPECT_EQ(Std(attributes->GetItem(0)->GetName()), "about");  // attributes first
    // The two attributes take indexes 0 and 1, so the declarations follow at 2 and 3 even though
    // the source writes them first. libxml2 keeps them in a list apart from the attributes.
    EXPECT_EQ(Std(attributes->GetItem(2)->GetName()), "xmlns:rdf");
    EXPECT_EQ(attributes->GetItem(2)->GetType(), 2);
    EXPECT_EQ(attributes->GetItem(2)->GetParentNode(), nullptr);
    EXPECT_EQ(attributes->GetItem(4), nullptr);
}

// The map remembers where its last index lay: any order of indexes, forward, backward, repeated and
// past the end, answers as a walk from the first attribute would.
TEST_F(Q7R3XmlNodeTest, AttributeMapAnswersEveryOrderOfIndexes) {
    Q7R3XmlElement* root = Load("<r xmlns:a='urn:a' b='1' c='2' d='3' xmlns:e='urn:e'/>");
    ASSERT_NE(root, nullptr);
    Q7R3XmlNamedNodeMap* attributes = root->GetAttributes();
    const char* names[] = {"b", "c", "d", "xmlns:a", "xmlns:e"};
    // 5 and 6 lie past the end and are each followed by a valid index: a miss must not spoil the
    // remembered place.
    for (const long index : {0L, 1L, 2L, 3L, 4L, 5L, 4L, 3L, 3L, 0L, 4L, 1L, 6L, 2L}) {
        Q7R3XmlNode* item = attributes->GetItem(index);
        if (index > 4) {
            EXPECT_EQ(item, nullptr) << index;
            continue;
        }
        ASSERT_NE(item, nullptr) << index;
        EXPECT_EQ(Std(item->GetName()), names[index]) << index;
    }
    EXPECT_EQ(Std(attributes->GetNamedItem("xmlns:e")->GetValue()), "urn:e");
    EXPECT_EQ(Std(attributes->GetNamedItem("c")->GetValue()), "2");
    EXPECT_EQ(attributes->GetNamedItem("z"), nullptr);
}

TEST_F(Q7R3XmlNodeTest, CdataIsNotTextAndACommentIsCharacterData) {
    Q7R3XmlElement* root = Load("<r><d><![CDATA[x]]></d><!--abc--></r>");
    ASSERT_NE(root, nullptr);
    // CDATA keeps its own type 4, so code that looks only for text of type 3 does not see this
    // "x".
    EXPECT_EQ(root->GetFirstChild()->GetFirstChild()->GetType(), 4);
    auto* comment = dynamic_cast<Q7R3XmlCharData*>(root->GetFirstChild()->GetNextSibling());
    ASSERT_NE(comment, nullptr);
    EXPECT_EQ(comment->GetLength(), 3);
    EXPECT_EQ(comment->GetFirstChild(), nullptr);
}

// Every node below `node` with its kind, name, text and, of a comment, its line; an entity's
// parsed content too.
std::string Described(const xmlNode* node) {
    std::string out;
    for (; node != nullptr; node = node->next) {
        out +=
            std::to_string(node->type) + ":" + (node->name ? reinterpret_cast<const char*>(node->name) : "");
        // Content is read for comments and texts only. Other kinds, such as the declarations of a
        // DTD, are different structs that share just the first fields with xmlNode, among them
        // type, name, children and next.
        if ((node->type == XML_COMMENT_NODE || node->type == XML_TEXT_NODE) && node->content != nullptr)
            out += "=" + std::string(reinterpret_cast<const char*>(node->content));
        if (node->type == XML_COMMENT_NODE) out += "@" + std::to_string(node->line);
        // The loop follows siblings and the recursion goes down. The children of an entity
        // reference lead to the entity's declaration, which is how its parsed content gets into
        // the result.
        out += "(" + Described(node->children) + ")";
    }
    return out;
}

// The library keeps comments with a handler of its own: the tree must be the one libxml2's own
// builder makes of the same document, comment for comment, wherever a comment may stand.
TEST_F(Q7R3XmlNodeTest, CommentsLieWhereLibxml2sOwnTreeBuilderPutsThem) {
    const std::string longComment(300000, 'c');  // spans many of the parser's reads
    const std::string manyLines(70000, '\n');    // past what a node's line field holds
    // Among the cases are "\r\n" and a lone "\r", which an XML parser hands on as "\n", and
    // characters of two, three and four UTF-8 bytes.
    const std::string cases[] = {
        "<!--before--><?pi x?><!--twice--><r/><!--after-->",
        "<r>a<!--between texts-->b<e><!--deeper--></e><!----><!--last--></r>",
        "<!DOCTYPE r [<!--in the subset--><!ELEMENT r ANY><!--again-->]><r><!--in r--></r>",
        "<!DOCTYPE r [<!ENTITY e '<x><!--in an entity--></x>'>]><r>&e;<!--beside-->&e;</r>",
        "<r>\r\n<!--line\r\nends\rkept\n--><!--\u00e9\u20ac\U0001F600--></r>",
        "<r><!--" + longComment + "--><!--" + longComment + "x--></r>",
        "<r>lines" + manyLines + "<!--far down--></r>"};
    // These options shape the expected tree: XML_PARSE_NOBLANKS, for one, drops blank text nodes.
    // If the library comes to load with options that build another tree, this line has to follow.
    constexpr int kOptions = XML_PARSE_NOBLANKS | XML_PARSE_NSCLEAN | XML_PARSE_NONET | XML_PARSE_COMPACT;
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.substr(0, 80));
        Q7R3XmlElement* root = Load(text);
        ASSERT_NE(root, nullptr);
        const std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> expected(
            xmlReadMemory(text.data(), static_cast<int>(text.size()), "tree.xml", nullptr, kOptions),
            xmlFreeDoc);
        ASSERT_NE(expected, nullptr);
        // Going through the document takes in what stands beside the root as well: comments before
        // and after it, and the DTD.
        const xmlDoc* ours = root->GetXMLNodePtr()->doc;
        const std::string described = Described(ours->children);
        // Comparing inside EXPECT_TRUE keeps a failure from printing both strings, which can be
        // hundreds of thousands of characters long.
        EXPECT_TRUE(described == Described(expected->children)) << described.substr(0, 200);
    }
    // And the library's own readers give the text as it stands, also of a copy of megabytes
    // (which asks for huge pages).
    std::string megabytes;
    // Numbered lines make each stretch of the text different, so a block that is lost, repeated or
    // moved shows up. The loop stops once 5 MiB are reached.
    for (int line = 0; megabytes.size() < (5u << 20); ++line) megabytes += std::to_string(line) + " rule\n";
    // The cast gives both entries one type: longComment is const and megabytes is not, and the
    // list cannot be deduced from two pointer types.
    for (const std::string* text : {&longComment, static_cast<const std::string*>(&megabytes)}) {
        Q7R3XmlElement* root = Load("<r><!--" + *text + "--></r>");
        ASSERT_NE(root, nullptr);
        EXPECT_TRUE(Std(root->GetFirstChild()->GetValue()) == *text);
    }
}

TEST_F(Q7R3XmlNodeTest, ReloadingReplacesTheTreeAndAFailedLoadKeepsNothing) {
    ASSERT_NE(Load("<first/>"), nullptr);
    EXPECT_EQ(Std(Load("<second/>")->GetName()), "second");
    // The element is never closed, so parsing fails, and the tree of the load before must be gone
    // too.
    EXPECT_FALSE(file_.LoadFile(Write("broken.xml", "<r>")));
    EXPECT_EQ(file_.GetRootElement(), nullptr);
    EXPECT_FALSE(file_.LoadFile(folder_.path().c_str()));  // a folder, not a file
    EXPECT_FALSE(file_.LoadFile(""));
}

// Building, walking and destroying a million siblings must not grow the stack with the chain.
TEST_F(Q7R3XmlNodeTest, AMillionSiblingsFitASmallStack) {
    constexpr long kCount = 1000000;
    const auto path = folder_.path() / "long.xml";
    {
        std::ofstream out(path);
        out << "<r>";
        for (long index = 0; index < kCount; ++index) out << "<a/>";
        out << "</r>";
    }
    // Carries the path in and the results out, since a thread function takes a single pointer. The
    // expectations are then checked on the main thread after the join.
    struct Run {
        std::string path;
        long length = 0;
        bool lastFound = false;
        // Starts true and can only turn false, so it says nothing if the load fails; length and
        // lastFound catch that case.
        bool everyIndexFound = true;
    } run{path.string()};
    const auto body = [](void* argument) -> void* {
        auto* r = static_cast<Run*>(argument);
        // Created and deleted inside the thread, so that building and destroying both run on its
        // small stack.
        auto* file = new Q7R3XmlFile;
        if (file->LoadFile(r->path.c_str())) {
            auto* root = dynamic_cast<Q7R3XmlElement*>(file->GetRootElement());
            Q7R3XmlNodeList* list = root ? root->GetElementsByTagName("a") : nullptr;
            if (list != nullptr) {
                // A list that walked from its first node on each call would need about
                // 500,000,000,000 steps here, so the loop also depends on quick access by rising
                // index.
                for (long index = 0; index < kCount; ++index)
                    r->everyIndexFound &= list->GetItem(index) != nullptr;
                r->length = list->GetLength();
                r->lastFound = list->GetItem(kCount - 1) != nullptr && list->GetItem(kCount) == nullptr;
            }
        }
        delete file;
        return nullptr;
    };
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // 2 MiB is about two bytes for each sibling, so one call frame per sibling would overflow the
    // stack.
    pthread_attr_setstacksize(&attributes, 2u << 20);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attributes, body, &run), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    EXPECT_EQ(run.length, kCount);
    EXPECT_TRUE(run.lastFound);
    EXPECT_TRUE(run.everyIndexFound);
}

}  // namespace
}  // namespace ovrss_test
