/*
 * Runs small XML documents through the parser and checks what its delegate is told, in which
 * order, and how a parse ends. A recording delegate turns callbacks into strings, so a test can
 * compare a run with a list or search it for one kind of event. Failed and aborted parses are
 * checked through the return value and the parser's error text as well as the events.
 */
#include "platform/foundation/xml_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {
struct Recorder : NSXMLParserDelegate {
  std::vector<std::string> events;
  std::string abortAt;
  void parserDidStartDocument(NSXMLParser&) override { events.push_back("startDoc"); }
  void parserDidEndDocument(NSXMLParser&) override { events.push_back("endDoc"); }
  void parserDidStartElement(NSXMLParser& p, const std::string& name, const std::string& uri, const std::string& qname,
                             const std::map<std::string, std::string>& attrs) override {
    // The URI is written even when empty, so an element without a namespace shows two spaces:
    // "start ip  ip". Attributes follow in key order, as the map sorts them.
    std::string e = "start " + name + " " + uri + " " + qname;
    for (auto& [k, v] : attrs) e += " " + k + "=" + v;
    events.push_back(e);
    // The start event is recorded before the abort, and an empty abortAt matches no element, since
    // XML names are never empty.
    if (name == abortAt) p.abortParsing();
  }
  void parserDidEndElement(NSXMLParser&, const std::string& name, const std::string&, const std::string&) override {
    events.push_back("end " + name);
  }
  void parserFoundCharacters(NSXMLParser&, const std::string& s) override { events.push_back("text " + s); }
  void parserParseErrorOccurred(NSXMLParser&, const std::string&) override { events.push_back("error"); }
};
}  // namespace

TEST(NSXMLParser, EventsInDocumentOrderWithNamespacesStripped) {
  auto r = std::make_shared<Recorder>();
  NSXMLParser p(std::string("<a:root xmlns:a=\"urn:x\"><a:domain name=\"n1\">v&amp;1</a:domain><ip/></a:root>"));
  p.delegate = r;
  p.shouldProcessNamespaces = true;
  ASSERT_TRUE(p.parse());
  // The text "v&amp;1" arrives as three events because the entity splits it, so a delegate must
  // join the pieces itself. The xmlns:a declaration is not reported among root's attributes.
  std::vector<std::string> want = {"startDoc",
                                   "start root urn:x a:root",
                                   "start domain urn:x a:domain name=n1",
                                   "text v",
                                   "text &",
                                   "text 1",
                                   "end domain",
                                   "start ip  ip",
                                   "end ip",
                                   "end root",
                                   "endDoc"};
  EXPECT_EQ(r->events, want);
}

TEST(NSXMLParser, MalformedInputAndAbortStopWithoutEndOfDocument) {
  struct Case {
    std::string xml;
    std::string abortAt;
  } cases[] = {{"<root><a></root>", ""}, {"", ""}, {"<root><a/><b/></root>", "a"}};
  for (const auto& c : cases) {
    auto r = std::make_shared<Recorder>();
    r->abortAt = c.abortAt;
    NSXMLParser p(c.xml);
    p.delegate = r;
    EXPECT_FALSE(p.parse()) << c.xml;
    EXPECT_FALSE(p.parserError().empty());
    // Even the empty document must record an event, as back() needs a non-empty vector.
    EXPECT_EQ(r->events.back(), "error");
    EXPECT_EQ(std::count(r->events.begin(), r->events.end(), "endDoc"), 0);
  }
}

// A file that cannot be read gives no parser: one missing, or a folder in its place (which a stream once threw on).
TEST(NSXMLParser, AFileThatCannotBeReadGivesNoParser) {
  EXPECT_FALSE(NSXMLParser::parserWithContentsOfFile("/nonexistent/file.xml"));
  EXPECT_FALSE(NSXMLParser::parserWithContentsOfFile("/tmp"));
}

TEST(NSXMLParser, ExternalEntitiesAreNotLoaded) {
  auto r = std::make_shared<Recorder>();
  NSXMLParser p(std::string("<!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/hostname\">]><r>&e;</r>"));
  p.delegate = r;
  // The result is ignored: whether the parse succeeds or fails, no text event may appear for &e;.
  p.parse();
  for (auto& e : r->events) EXPECT_EQ(e.find("text "), std::string::npos) << e;
}
