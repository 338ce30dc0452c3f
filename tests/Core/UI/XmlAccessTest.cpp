/*
 * Checks XmlDocument, which parses UTF-8 text and throws BaseError on any parser message, and
 * XPathQuery, which runs expressions on the parsed document with the prefix ns bound to NS.
 * Queries give node lists in document order, strings and 32-bit integers. Most documents come from
 * document(), whose root carries that namespace and version 2.1.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include <libxml/tree.h>

#include "UI/XPathQuery.h"
#include "UI/XmlDocument.h"
#include "support/TemporaryMachine.h"
#include "utility/BaseError.h"
#include "utility/StringConversion.h"

namespace {

// Must match the xmlns:ns of document(), or every ns: step finds nothing.
const std::wstring NS = L"http://www.kwz.example/xmldoc/schema/agent/Test.xsd";

// The declaration claims UTF-16 while the bytes are UTF-8, to show that parseUtf8 does not follow
// it.
std::string document(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<ns:root xmlns:ns=\"http://www.kwz.example/xmldoc/schema/agent/Test.xsd\""
           " version=\"2.1\">" + body + "</ns:root>";
}

// Returns the error text as wide characters, or <parsed> when parsing did not throw.
std::wstring failureOf(const std::string& text) {
    try {
        vq::XmlDocument::parseUtf8(text);
    } catch (const vq::BaseError& error) {
        return vq::utf8ToWide(error.what());
    }
    return L"<parsed>";
}

TEST(XmlDocument, ParsesUtf8WhateverTheDeclarationSaysAndKeepsTheRootVersion) {
    // The two UTF-8 bytes of é come back as U+00E9.
    vq::XmlDocument parsed = vq::XmlDocument::parseUtf8(document("<ns:item>caf\xc3\xa9</ns:item>"));
    EXPECT_EQ(parsed.rootAttribute("version"), L"2.1");
    // A missing root attribute reads as empty.
    EXPECT_EQ(parsed.rootAttribute("missing"), L"");
    vq::XPathQuery query(parsed, NS);
    EXPECT_EQ(query.text(L"string(/ns:root/ns:item)"), L"caf\u00e9");
}

TEST(XmlDocument, EveryMessageOfTheParserFailsTheParse) {
    struct Case {
        const char* what;
        std::string text;
        const wchar_t* expected;
    } cases[] = {
        {"malformed", document("<ns:item>"), L"mismatch"},
        {"warning only", "<root xmlns=\"relative\"/>", L"not absolute"},
        {"namespace error on a well-formed document", "<root xmlns:x=\"a b\"/>", L"not a valid URI"},
        {"empty", "", L"could not be parsed"},
    };
    // Each message only has to contain its fragment; even a warning or an empty text throws.
    for (const Case& c : cases) {
        std::wstring failure = failureOf(c.text);
        EXPECT_NE(failure.find(c.expected), std::wstring::npos) << c.what << ": " << vq::wideToUtf8(failure);
    }
}

// The parser reads nothing a document points to: it neither substitutes external entities nor loads
// document types, so such documents parse with the references left empty. An internal entity's text
// does show in the root's text, which proves that an expanded entity would be seen there. A parse
// error means the parser went to read the file after all (the refusing loader behind it then fails
// the parse); the file's text in the root means it read it.
TEST(XmlDocument, ExternalEntitiesAndDocumentTypesAreNeverRead) {
    // Files whose text must never reach a parse result.
    testsupport::TemporaryMachine folder;
    folder.createFile("secret.txt", "SECRET");
    folder.createFile("secret.dtd", "<!ENTITY leak \"SECRET\">");
    const std::string secretText = "file://" + folder.hostPath("secret.txt");
    const std::string secretDeclarations = "file://" + folder.hostPath("secret.dtd");
    struct Case {
        const char* what;
        std::string text;
        std::wstring rootText;
    } cases[] = {
        {"an internal entity beside an external one",
         "<!DOCTYPE r [<!ENTITY inner \"INNER\"><!ENTITY outer SYSTEM \"" + secretText +
             "\">]><r>&inner;[&outer;]</r>",
         L"INNER[]"},
        {"a parameter entity whose declaration would come first",
         "<!DOCTYPE r [<!ENTITY % p SYSTEM \"" + secretDeclarations +
             "\"> %p; <!ENTITY leak \"SAFE\">]><r>&leak;</r>",
         L"SAFE"},
        {"an external document type", "<!DOCTYPE r SYSTEM \"" + secretDeclarations + "\"><r/>", L""},
    };
    for (const Case& c : cases) {
        try {
            // The parse must succeed; a throw here means the parser tried to load a file.
            vq::XmlDocument parsed = vq::XmlDocument::parseUtf8(c.text);
            vq::XPathQuery query(parsed, NS);
            EXPECT_EQ(query.text(L"string(/r)"), c.rootText) << c.what;
        } catch (const vq::BaseError& error) {
            ADD_FAILURE() << c.what << ": " << error.what();
        }
    }
}

TEST(XPathQuery, NodesComeInDocumentOrderAndTextsThroughNormalizeSpace) {
    vq::XmlDocument parsed = vq::XmlDocument::parseUtf8(document(
        "<ns:item><name>  first\n   item  </name></ns:item><other/><ns:item><name>second</name></ns:item>"
        "<ns:item/>"));
    vq::XPathQuery query(parsed, NS);
    // The other element is skipped, and the three items come in document order.
    auto items = query.nodes(L"/ns:root/ns:item");
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(query.text(L"normalize-space(./name)", items[0]), L"first item");
    EXPECT_EQ(query.text(L"normalize-space(./name)", items[1]), L"second");
    // An item without a name gives an empty string.
    EXPECT_EQ(query.text(L"normalize-space(./name)", items[2]), L"");
    EXPECT_TRUE(query.nodes(L"/ns:other/ns:item").empty());
    // A malformed expression, an undeclared prefix and an expression that gives no node set all
    // throw.
    EXPECT_THROW(query.nodes(L"/ns:root/"), vq::BaseError);
    EXPECT_THROW(query.nodes(L"/undeclared:root"), vq::BaseError);
    EXPECT_THROW(query.nodes(L"normalize-space(/ns:root)"), vq::BaseError);
}

TEST(XPathQuery, NumbersAreTruncatedTowardZeroKeepingTheLow32Bits) {
    struct Case {
        const char* text;
        std::int32_t expected;
    } cases[] = {
        {"12.9", 12},
        {"-3.7", -3},
        {"  42 ", 42},
        {"", 0},
        {"abc", 0},
        {"4294967297", 1},
        {"2147483648", -2147483647 - 1},
        {"-4294967295", 1},
        {"-2147483649", 2147483647},
        {"99999999999999999999999", 0},
        {"-1e300", 0},
    };
    // 4294967297 is 2^32 + 1 and keeps 1; 2147483648 wraps to -2^31; -4294967295 is 1 modulo 2^32;
    // -2147483649 wraps to 2147483647. Empty or non-numeric text, 99999999999999999999999 and
    // -1e300 give 0.
    for (const Case& c : cases) {
        vq::XmlDocument parsed = vq::XmlDocument::parseUtf8(document(std::string("<ns:n>") + c.text + "</ns:n>"));
        vq::XPathQuery query(parsed, NS);
        EXPECT_EQ(query.integer(L"normalize-space(/ns:root/ns:n)"), c.expected) << c.text;
    }
    // Infinity and NaN, which XPath gives for text that is no number, both convert to 0.
    EXPECT_EQ(vq::XPathQuery::toInt32(std::numeric_limits<double>::infinity()), 0);
    EXPECT_EQ(vq::XPathQuery::toInt32(std::nan("")), 0);
}

}  // namespace
