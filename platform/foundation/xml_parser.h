// NSXMLParser: an event-driven XML parser on expat. The delegate is told of the document's start and end,
// each element's start (with its attributes) and end, and character data, in document order, on the
// thread that calls parse(). With shouldProcessNamespaces on, element names arrive without their prefixes
// and with their namespace URI. External entities are never loaded.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class NSXMLParser;

// Optional methods: the defaults do nothing.
class NSXMLParserDelegate {
 public:
  virtual ~NSXMLParserDelegate() = default;
  virtual void parserDidStartDocument(NSXMLParser&) {}
  virtual void parserDidEndDocument(NSXMLParser&) {}
  virtual void parserDidStartElement(NSXMLParser&, const std::string& /*elementName*/,
                                     const std::string& /*namespaceURI*/, const std::string& /*qualifiedName*/,
                                     const std::map<std::string, std::string>& /*attributes*/) {}
  virtual void parserDidEndElement(NSXMLParser&, const std::string& /*elementName*/,
                                   const std::string& /*namespaceURI*/, const std::string& /*qualifiedName*/) {}
  virtual void parserFoundCharacters(NSXMLParser&, const std::string& /*string*/) {}
  virtual void parserParseErrorOccurred(NSXMLParser&, const std::string& /*description*/) {}
};

class NSXMLParser {
 public:
  explicit NSXMLParser(std::vector<uint8_t> data) : data_(std::move(data)) {}
  explicit NSXMLParser(const std::string& text) : data_(text.begin(), text.end()) {}
  // initWithContentsOfURL: for a file path; nullptr when the file cannot be read.
  static std::unique_ptr<NSXMLParser> parserWithContentsOfFile(const std::string& path);

  std::weak_ptr<NSXMLParserDelegate> delegate;
  bool shouldProcessNamespaces = false;

  // Parses the whole document; false (after parserParseErrorOccurred) on malformed input or abortParsing.
  bool parse();
  // Stops a parse in progress from inside a delegate method.
  void abortParsing() { aborted_ = true; }
  // The error of the last parse (empty when it succeeded).
  const std::string& parserError() const { return error_; }
  long lineNumber() const { return line_; }

 private:
  friend struct XmlParserCallbacks;
  std::vector<uint8_t> data_;
  bool aborted_ = false;
  std::string error_;
  long line_ = 0;
};
