/*
 * Feeds a whole in-memory document to expat and turns its C callbacks into delegate calls. The
 * parse call puts a bridge object on its own stack and hands expat the address as user data; each
 * callback casts it back, splits the raw name where there is one, calls the delegate and then
 * checks for an abort. Everything runs synchronously inside that one call, so the bridge outlives
 * all its callbacks.
 */
#include "platform/foundation/xml_parser.h"

#include <expat.h>

#include <fstream>
#include <iterator>
#include <optional>

#include "platform/foundation/file_manager.h"

namespace {
constexpr char kNsSeparator = '\x1F';
}

struct XmlParserCallbacks {
  NSXMLParser* parser;
  std::shared_ptr<NSXMLParserDelegate> delegate;
  XML_Parser xml;

  // "uri<sep>local<sep>prefix" when namespaces are processed.
  void split(const XML_Char* raw, std::string& local, std::string& uri, std::string& qname) const {
    // With namespaces on, "urn:a", "item" and "x" joined by the separator give uri "urn:a", local
    // "item" and qname "x:item". Without a third part qname is just "item"; a name in no namespace
    // has no separator at all.
    std::string s(raw);
    if (!parser->shouldProcessNamespaces) {
      local = qname = s;
      uri.clear();
      return;
    }
    size_t a = s.find(kNsSeparator);
    if (a == std::string::npos) {
      local = qname = s;
      uri.clear();
      return;
    }
    size_t b = s.find(kNsSeparator, a + 1);
    uri = s.substr(0, a);
    local = s.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
    std::string prefix = b == std::string::npos ? "" : s.substr(b + 1);
    qname = prefix.empty() ? local : prefix + ":" + local;
  }

  void stopIfAborted() {
    if (parser->aborted_) XML_StopParser(xml, XML_FALSE);
  }

  static void start(void* ud, const XML_Char* name, const XML_Char** atts) {
    auto* c = static_cast<XmlParserCallbacks*>(ud);
    std::string local, uri, qname;
    c->split(name, local, uri, qname);
    std::map<std::string, std::string> attributes;
    for (int i = 0; atts[i]; i += 2) {
      std::string l, u, q;
      c->split(atts[i], l, u, q);
      // expat passes names and values alternately up to a null, hence the step of two. With
      // namespaces on, x:id is stored under "id".
      attributes[c->parser->shouldProcessNamespaces ? l : q] = atts[i + 1];
    }
    c->delegate->parserDidStartElement(*c->parser, local, uri, qname, attributes);
    c->stopIfAborted();
  }

  static void end(void* ud, const XML_Char* name) {
    auto* c = static_cast<XmlParserCallbacks*>(ud);
    std::string local, uri, qname;
    c->split(name, local, uri, qname);
    c->delegate->parserDidEndElement(*c->parser, local, uri, qname);
    c->stopIfAborted();
  }

  static void text(void* ud, const XML_Char* s, int len) {
    auto* c = static_cast<XmlParserCallbacks*>(ud);
    // The text is not null-terminated, so the length is needed. One run of text may arrive in
    // several calls, which a delegate has to join.
    c->delegate->parserFoundCharacters(*c->parser, std::string(s, static_cast<size_t>(len)));
    c->stopIfAborted();
  }
};

std::unique_ptr<NSXMLParser> NSXMLParser::parserWithContentsOfFile(const std::string& path) {
  // Read whole, never through a stream, which throws when a folder stands where the file was named.
  const std::optional<std::string> text = tv::readFile(path);
  if (!text) return nullptr;
  return std::make_unique<NSXMLParser>(std::vector<uint8_t>(text->begin(), text->end()));
}

bool NSXMLParser::parse() {
  aborted_ = false;
  error_.clear();
  auto d = delegate.lock();
  // Stands in for an absent or expired delegate, so the callbacks need no null check.
  auto null = std::make_shared<NSXMLParserDelegate>();
  XML_Parser xml = shouldProcessNamespaces ? XML_ParserCreateNS(nullptr, kNsSeparator) : XML_ParserCreate(nullptr);
  if (!xml) {
    error_ = "out of memory";
    return false;
  }
  // Without this expat leaves the prefix out and qname could not be rebuilt.
  if (shouldProcessNamespaces) XML_SetReturnNSTriplet(xml, 1);
  XmlParserCallbacks cb{this, d ? d : null, xml};
  XML_SetUserData(xml, &cb);
  XML_SetElementHandler(xml, &XmlParserCallbacks::start, &XmlParserCallbacks::end);
  XML_SetCharacterDataHandler(xml, &XmlParserCallbacks::text);
  cb.delegate->parserDidStartDocument(*this);
  XML_Status st = XML_Parse(xml, reinterpret_cast<const char*>(data_.data()), static_cast<int>(data_.size()), XML_TRUE);
  line_ = static_cast<long>(XML_GetCurrentLineNumber(xml));
  bool ok = st == XML_STATUS_OK && !aborted_;
  if (!ok) {
    error_ = aborted_ ? "aborted" : XML_ErrorString(XML_GetErrorCode(xml));
    cb.delegate->parserParseErrorOccurred(*this, error_);
  }
  XML_ParserFree(xml);
  if (ok) cb.delegate->parserDidEndDocument(*this);
  return ok;
}
