// XML pull parser over an encoded character reader.
#include "vxb/common/format/xml_reader.h"

#include <cstring>

#include "vxb/common/io/encoded_char_reader.h"
#include "vxb/common/runtime/error.h"

namespace VXB::XML {

namespace {

// Context of the end of the input and of a close tag with nothing open.
constexpr const char* kParseContext = "bool VXB::XML::Reader::Parse(VXB::XML::XML_TOKEN&)";

// Gives the byte value 0 to 255 of a character, so a character with the high bit set is printed by
// its code (0xE9 as e9) and never as a negative number.
unsigned Code(char c) { return static_cast<unsigned char>(c); }

// Records XML_INVALID_CHAR with the character's code in the message; callers return its result as
// their own failure.
bool InvalidChar(const char* Format, char c) {
  return VXB::Error::SetWithContext(VXB::Error::XML_INVALID_CHAR, Format, Code(c));
}

}  // namespace

// A charset already set on r counts as named, so the Reset below keeps it instead of the UTF-8
// default, and an encoding attribute in the declaration cannot override it. The XML entity mode
// lets ResolveEntity decode what follows a '&'.
Reader::Reader(Driver::EncodedCharReader* r) : r_(r) {
  if (r_->GetCharsetFrom() != ASCII::NO_CHARSET) named_charset_ = r_->GetCharsetFrom();
  r_->SetEntities(ASCII::XML_ENTITIES);
  Reset();
}

Reader::Reader(Driver::Generic* g)
    : r_(nullptr),
      own_reader_(std::make_unique<Driver::EncodedCharReaderFromGeneric>(
          g, ASCII::NO_CHARSET, ASCII::CP437, ASCII::XML_ENTITIES)) {
  r_ = own_reader_.get();
  Reset();
}

Reader::~Reader() = default;

// Everything one document needs is set back here, including the BOM check through at_start_.
// named_charset_ is used once and then cleared. A later Reset without SetEncoding reads UTF-8
// again, while charset_named_ still tells EndDeclaration whether this document's charset was
// chosen from outside.
void Reader::Reset() {
  state_ = BASE_STATE;
  tag_count_ = 0;
  in_header_ = false;
  cur_token_ = XMLNONE;
  last_parsed_ = XMLNONE;
  at_start_ = true;
  element_seen_ = false;
  declaration_seen_ = false;
  has_pending_char_ = false;
  failed_ = false;
  ClearBuffer();
  r_->Reset();
  r_->SetCharsetFrom(named_charset_ != ASCII::NO_CHARSET ? named_charset_ : ASCII::UTF8);
  charset_named_ = named_charset_ != ASCII::NO_CHARSET;
  named_charset_ = ASCII::NO_CHARSET;
}

ASCII::Charsets Reader::GetEncoding() const { return r_->GetCharsetFrom(); }

// Applies at once and also survives the next Reset. NO_CHARSET means UTF-8 for now, and lets the
// declaration's encoding attribute choose.
void Reader::SetEncoding(ASCII::Charsets c) {
  named_charset_ = c;
  charset_named_ = c != ASCII::NO_CHARSET;
  r_->SetCharsetFrom(c != ASCII::NO_CHARSET ? c : ASCII::UTF8);
}

// Runs before every token, so names, attributes and text handed out earlier are overwritten by the
// next parse. Both flags start true, and each content character of text clears them.
void Reader::ClearBuffer() {
  text_len_ = 0;
  piece_start_ = 0;
  text_[0] = 0;
  text_all_space_ = true;
  text_all_blank_ = true;
  n_attrs_ = 0;
  attrs_[0] = Attribute();
}

// Characters of text between tags, up to MAX_BUFFER in all; longer text fails and is never cut.
bool Reader::PutText(char c) {
  if (text_len_ >= MAX_BUFFER) {
    return VXB::Error::SetWithContext(VXB::Error::XML_INVALID_CHAR,
                                      "Texto de m\xA0s de %u caracteres", MAX_BUFFER);
  }
  text_[text_len_++] = c;
  return true;
}

// A put-back character, from ReadBOM or TextBeforeMarkup, comes before the reader. The end of
// input anywhere inside a document is XML_EOF.
bool Reader::ReadChar(char& c) {
  if (has_pending_char_) {
    has_pending_char_ = false;
    c = pending_char_;
    return true;
  }
  if (r_->GetChar(c)) return true;
  return VXB::Error::SetWithContext(VXB::Error::XML_EOF, "%s", kParseContext);
}

// The first byte is read with no charset, so a mark's bytes come through undecoded. The named
// charset is always restored, except after a mark.
bool Reader::ReadBOM() {
  const ASCII::Charsets previous = r_->GetCharsetFrom();
  r_->SetCharsetFrom(ASCII::NO_CHARSET);
  char b = 0;
  if (!r_->GetChar(b)) {
    r_->SetCharsetFrom(previous);
    return VXB::Error::SetWithContext(VXB::Error::XML_EOF, "Leyendo BOM");
  }
  const unsigned u = Code(b);
  // Any of these lead bytes is accepted only when followed by 0xBB 0xBF. Otherwise the document
  // fails with XML_BAD_ENCODING.
  if (u == 0xEF || u == 0xFE || u == 0xFF || u == 0) {
    char b2 = 0;
    char b3 = 0;
    const bool ok = r_->GetChar(b2) && Code(b2) == 0xBB && r_->GetChar(b3) && Code(b3) == 0xBF;
    if (!ok) {
      r_->SetCharsetFrom(previous);
      return VXB::Error::SetWithContext(VXB::Error::XML_BAD_ENCODING, "BOM no soportado");
    }
    // After a mark, UTF-8 replaces whatever charset was set before, named or not.
    r_->SetCharsetFrom(ASCII::UTF8);
    return true;
  }
  // Not a byte-order mark: the byte is the first character. Only ASCII can
  // start a document, and ASCII reads the same in every set.
  r_->SetCharsetFrom(previous);
  has_pending_char_ = true;
  pending_char_ = b;
  return true;
}

// When the reader gives no character for the entity, c stays '&'. A name then refuses it, while
// text and attribute values keep it as written.
void Reader::ResolveEntity(char& c, bool& decoded) {
  decoded = false;
  char x = 0;
  if (r_->GetEntity(x)) {
    c = x;
    decoded = true;
  }
}

// Tag pieces are bounded only by the whole buffer; running out fails with XML_ATTRIBUTE_OVERFLOW.
bool Reader::Put(char c) {
  if (text_len_ >= sizeof(text_)) {
    return VXB::Error::SetWithContext(VXB::Error::XML_ATTRIBUTE_OVERFLOW,
                                      "Tag de m\xA0s de %u caracteres", MAX_BUFFER);
  }
  text_[text_len_++] = c;
  return true;
}

// The length is counted from piece_start_, so each tag or attribute name may have up to
// MAX_NAME_LEN characters and the 101st fails. The terminator written first lets the message show
// the name so far.
bool Reader::PutNameChar(char c) {
  if (text_len_ - piece_start_ >= MAX_NAME_LEN) {
    text_[text_len_] = 0;
    return VXB::Error::SetWithContext(VXB::Error::XML_INVALID_IDENTIFIER,
                                      "Nombre de m\xA0s de %u caracteres: %.40s...", MAX_NAME_LEN,
                                      text_ + piece_start_);
  }
  return Put(c);
}

// The terminator closes the piece, and the next piece starts after it. A tag's name and each
// attribute name and value therefore lie one after another in text_, each ending in 0, and the
// Attribute pointers point into text_.
bool Reader::EndPiece() {
  if (!Put(0)) return false;
  piece_start_ = text_len_;
  return true;
}

// Writes the terminating entry after the last finished attribute, so a list handed out always ends
// with a null Name.
bool Reader::EndAttributes() {
  attrs_[n_attrs_] = Attribute();
  return true;
}

// tag_count_ counts open elements: with 30 open, one more open or empty-element tag fails.
bool Reader::CheckNesting() {
  if (tag_count_ < MAX_NESTING) return true;
  return VXB::Error::SetWithContext(VXB::Error::XML_TOKEN_MISMATCH,
                                    "M\xA0s de %u elementos anidados", MAX_NESTING);
}

// The encoding attribute counts only when no charset was named from outside. An unknown charset
// name fails with XML_BAD_ENCODING. The new charset applies to the characters after "?>".
bool Reader::EndDeclaration() {
  for (unsigned i = 0; i < n_attrs_ && !charset_named_; ++i) {
    if (std::strcmp(attrs_[i].Name, "encoding") != 0) continue;
    ASCII::Charsets c = ASCII::NO_CHARSET;
    if (!ASCII::FromString(attrs_[i].Value, c)) {
      return VXB::Error::SetWithContext(VXB::Error::XML_BAD_ENCODING, "%s", attrs_[i].Value);
    }
    r_->SetCharsetFrom(c);
  }
  declaration_seen_ = true;
  return true;
}

// The machine reads one character at a time; each group of states below has a
// function of its own, so that one kind of markup can be read (and changed)
// without the others. A function returns false on a failure (recorded) and
// sets t when the character completes a token.
bool Reader::Parse(XML_TOKEN& t) {
  ClearBuffer();
  // at_start_ is set only by Reset, so the byte-order mark is looked for once per document.
  if (at_start_) {
    at_start_ = false;
    if (!ReadBOM()) return false;
  }
  t = XMLNONE;
  // Characters are fed to the state machine until one of them completes a token. Markup that gives
  // no token, such as a comment, leaves t at XMLNONE and the loop goes on.
  while (t == XMLNONE) {
    char c = 0;
    if (!ReadChar(c) || !Consume(c, t)) return false;
  }
  return true;
}

bool Reader::Consume(char c, XML_TOKEN& t) {
  switch (state_) {
    case BASE_STATE:
      return InText(c, t);
    case IN_TAG:
      return InTagStart(c);
    case IN_TAG_NAME:
      return InTagName(c, t);
    case AFTER_TAG_NAME:
    case ATTR_END:
      return BetweenAttributes(c, t);
    case IN_ATTR_NAME:
    case AFTER_ATTR_NAME:
    case AFTER_ATTR_NAME_2:
    case IN_ATTR_VALUE_APOS:
    case IN_ATTR_VALUE_QUOT:
      return InAttribute(c);
    case AFTER_SLASH:
      return AfterSlash(c, t);
    case IN_CLOSE_TAG:
    case IN_CLOSE_TAG_NAME:
    case AFTER_CLOSE_TAG_NAME:
      return InCloseTag(c, t);
    case HEAD_START_1:
    case HEAD_START_2:
    case HEAD_START_3:
    case IN_HEAD:
    case HEAD_END:
      return InDeclaration(c);
    case COMMENT_BEGIN_1:
    case COMMENT_BEGIN_2:
    case IN_COMMENT:
    case COMMENT_END_1:
    case COMMENT_END_2:
    case IN_DOC_TYPE:
      return InComment(c);
    case CDATA_BEGIN:
    case IN_CDATA:
    case CDATA_END_1:
    case CDATA_END_2:
      return InCData(c);
  }
  // Each state is handled above; this return only closes the switch.
  return true;
}

// Between tags: text, or layout outside the root element.
bool Reader::InText(char c, XML_TOKEN& t) {
  if (c == '<') {
    if (text_len_ > 0) return TextBeforeMarkup(t);
    state_ = IN_TAG;
    return true;
  }
  // Outside the root element, before it or after it has closed, only white space may appear.
  if (tag_count_ == 0) {
    if (ASCII::IsSpace(c)) return true;
    return VXB::Error::SetWithContext(VXB::Error::XML_UNEXPECTED_TEXT, "ASCII %xh", Code(c));
  }
  bool decoded = false;
  if (c == '&') ResolveEntity(c, decoded);
  // A character that came from an entity counts as content even when it is a blank, so it is never
  // dropped as layout.
  if (decoded || !ASCII::IsSpace(c)) text_all_space_ = false;
  if (decoded || c != ' ') text_all_blank_ = false;
  return PutText(c);
}

// A '<' after some text: one or two characters more tell whether the text
// ends here (a tag, a comment) or goes on (a CDATA section), and whether
// blanks alone are a value or layout.
bool Reader::TextBeforeMarkup(XML_TOKEN& t) {
  char next = 0;
  if (!ReadChar(next)) return false;
  if (next == '!') {
    char after = 0;
    if (!ReadChar(after)) return false;
    if (after == '[') {
      // A CDATA section goes on with the same text.
      cdata_matched_ = 1;
      state_ = CDATA_BEGIN;
      return true;
    }
    // A comment or a declaration: the text so far is a piece.
    has_pending_char_ = true;
    pending_char_ = after;
    state_ = COMMENT_BEGIN_1;
    if (!text_all_space_) {
      text_[text_len_] = 0;
      last_parsed_ = t = XMLTEXT;
      return true;
    }
    ClearBuffer();
    return true;
  }
  // Blanks alone are a value when they are the whole content of
  // an element: the open tag came last and its close tag follows.
  if (!text_all_space_ || (text_all_blank_ && last_parsed_ == XMLOPEN && next == '/')) {
    if (next == '/') {
      state_ = IN_CLOSE_TAG;
    } else {
      state_ = IN_TAG;
      has_pending_char_ = true;
      pending_char_ = next;
    }
    text_[text_len_] = 0;
    last_parsed_ = t = XMLTEXT;
    return true;
  }
  has_pending_char_ = true;
  pending_char_ = next;
  ClearBuffer();
  state_ = IN_TAG;
  return true;
}

// The character after '<'.
bool Reader::InTagStart(char c) {
  if (c == '?') {
    // The declaration may come only before any element and only once.
    if (element_seen_ || declaration_seen_) return InvalidChar("En encabezado: %x", c);
    state_ = HEAD_START_1;
    return true;
  }
  if (c == '!') {
    state_ = COMMENT_BEGIN_1;
    return true;
  }
  if (c == '/') {
    state_ = IN_CLOSE_TAG;
    return true;
  }
  bool decoded = false;
  if (c == '&') ResolveEntity(c, decoded);
  if (!IsNameStartChar(c)) return InvalidChar("En nombre de tag: %x", c);
  // The nesting limit is checked at the first character of the tag's name.
  if (!CheckNesting() || !PutNameChar(c)) return false;
  state_ = IN_TAG_NAME;
  return true;
}

bool Reader::InTagName(char c, XML_TOKEN& t) {
  if (c == '?')
    return VXB::Error::SetWithContext(VXB::Error::XML_INVALID_CHAR, "? fuera de encabezado");
  if (c == '/' || c == '>' || ASCII::IsSpace(c)) {
    if (!EndPiece()) return false;
    if (c == '/') {
      state_ = AFTER_SLASH;
      return true;
    }
    if (ASCII::IsSpace(c)) {
      state_ = AFTER_TAG_NAME;
      return true;
    }
    return OpenTagEnds(t);
  }
  bool decoded = false;
  if (c == '&') ResolveEntity(c, decoded);
  if (!IsNameChar(c)) return InvalidChar("En nombre de tag: %x", c);
  return PutNameChar(c);
}

// The '>' of an open tag: the tag is delivered and its element is open.
bool Reader::OpenTagEnds(XML_TOKEN& t) {
  // Only an open tag raises tag_count_. An empty-element tag in AfterSlash leaves it as it is,
  // because no close tag will come to lower it.
  EndAttributes();
  ++tag_count_;
  element_seen_ = true;
  state_ = BASE_STATE;
  last_parsed_ = t = XMLOPEN;
  return true;
}

// After a tag's name or an attribute's value, in a tag or in the XML
// declaration (whose attributes are read like a tag's).
bool Reader::BetweenAttributes(char c, XML_TOKEN& t) {
  if (c == '?') {
    if (!in_header_)
      return VXB::Error::SetWithContext(VXB::Error::XML_INVALID_CHAR, "? fuera de encabezado");
    in_header_ = false;
    state_ = HEAD_END;
    return true;
  }
  if (ASCII::IsSpace(c)) {
    state_ = AFTER_TAG_NAME;
    return true;
  }
  if (c == '/' || c == '>') {
    if (in_header_) return InvalidChar("En encabezado: %x", c);
    if (c == '/') {
      state_ = AFTER_SLASH;
      return true;
    }
    return OpenTagEnds(t);
  }
  // After a quoted value, white space must come before the next attribute, so a="1"b="2" is
  // refused.
  if (state_ == ATTR_END) return InvalidChar("Despu\x82s de atributo: %x", c);
  bool decoded = false;
  if (c == '&') ResolveEntity(c, decoded);
  if (!IsNameStartChar(c)) return InvalidChar("En atributo: ASCII %xh", c);
  if (n_attrs_ >= MAX_ATTRS) {
    return VXB::Error::SetWithContext(VXB::Error::XML_ATTRIBUTE_OVERFLOW, "M\xA0ximo: %u",
                                      MAX_ATTRS);
  }
  // The name limit counts from here. The attribute's Name points at its first character in text_.
  piece_start_ = text_len_;
  attrs_[n_attrs_].Name = text_ + text_len_;
  if (!PutNameChar(c)) return false;
  state_ = IN_ATTR_NAME;
  return true;
}

// An attribute's name, its '=' and its quoted value.
bool Reader::InAttribute(char c) {
  bool decoded = false;
  switch (state_) {
    case IN_ATTR_NAME:
      if (ASCII::IsSpace(c) || c == '=') {
        if (!EndPiece()) return false;
        state_ = c == '=' ? AFTER_ATTR_NAME_2 : AFTER_ATTR_NAME;
        return true;
      }
      if (c == '&') ResolveEntity(c, decoded);
      if (!IsNameChar(c)) return InvalidChar("En atributo: %x", c);
      return PutNameChar(c);

    case AFTER_ATTR_NAME:
      if (ASCII::IsSpace(c)) return true;
      if (c != '=') return InvalidChar("En atributo: %x", c);
      state_ = AFTER_ATTR_NAME_2;
      return true;

    case AFTER_ATTR_NAME_2:
      if (ASCII::IsSpace(c)) return true;
      if (c != '\'' && c != '"') return InvalidChar("En atributo: %x", c);
      state_ = c == '\'' ? IN_ATTR_VALUE_APOS : IN_ATTR_VALUE_QUOT;
      // The value starts at the current end of text_. Its characters go in through Put, with no
      // name limit, and any character but the closing quote, the other quote included, belongs to
      // the value.
      attrs_[n_attrs_].Value = text_ + text_len_;
      return true;

    default:  // IN_ATTR_VALUE_APOS, IN_ATTR_VALUE_QUOT
      if (c == (state_ == IN_ATTR_VALUE_APOS ? '\'' : '"')) {
        if (!EndPiece()) return false;
        // The terminator is written at once, so the attribute list stays terminated even if the
        // tag fails later.
        ++n_attrs_;
        attrs_[n_attrs_] = Attribute();
        state_ = ATTR_END;
        return true;
      }
      if (c == '&') ResolveEntity(c, decoded);
      return Put(c);
  }
}

// The '>' of an empty-element tag: its element opens and closes at once.
bool Reader::AfterSlash(char c, XML_TOKEN& t) {
  // The '/' must be followed directly by '>'. The token is delivered as XMLEMPTY and split into
  // open and close by the calls that take it.
  if (c != '>') return InvalidChar("En cierre de tag: %x", c);
  EndAttributes();
  element_seen_ = true;
  state_ = BASE_STATE;
  last_parsed_ = t = XMLEMPTY;
  return true;
}

// After "</": the name, blanks, and the '>'.
bool Reader::InCloseTag(char c, XML_TOKEN& t) {
  bool decoded = false;
  if (state_ == IN_CLOSE_TAG) {
    // A close tag with no element open fails with XML_TAG_UNDERFLOW. Only the count of open
    // elements is kept, so the name is read here but not matched; GetField does its own
    // comparison.
    if (tag_count_ == 0) {
      return VXB::Error::SetWithContext(VXB::Error::XML_TAG_UNDERFLOW, "%s", kParseContext);
    }
    if (c == '&') ResolveEntity(c, decoded);
    if (!IsNameStartChar(c)) return InvalidChar("En nombre de tag: %x", c);
    if (!PutNameChar(c)) return false;
    state_ = IN_CLOSE_TAG_NAME;
    return true;
  }
  if (c == '>') {
    // For "</a>" the name ends here. In "</a >" it already ended at the blank.
    if (state_ == IN_CLOSE_TAG_NAME && !EndPiece()) return false;
    --tag_count_;
    state_ = BASE_STATE;
    last_parsed_ = t = XMLCLOSE;
    return true;
  }
  if (ASCII::IsSpace(c)) {
    if (state_ == IN_CLOSE_TAG_NAME && !EndPiece()) return false;
    state_ = AFTER_CLOSE_TAG_NAME;
    return true;
  }
  if (state_ == AFTER_CLOSE_TAG_NAME) return InvalidChar("En cierre de tag: %x", c);
  if (c == '&') ResolveEntity(c, decoded);
  if (!IsNameChar(c)) return InvalidChar("En nombre de tag: %x", c);
  return PutNameChar(c);
}

// "<?xml", then the declaration's attributes (read as a tag's), then "?>".
bool Reader::InDeclaration(char c) {
  switch (state_) {
    case HEAD_START_1:
    case HEAD_START_2:
    case HEAD_START_3: {
      // "xml" is matched one letter at a time, so "<?XML" is refused. in_header_ is set at the
      // 'x', which lets BetweenAttributes accept the closing '?' and refuse '/' and '>'.
      const char expected = state_ == HEAD_START_1 ? 'x' : state_ == HEAD_START_2 ? 'm' : 'l';
      if (c != expected) return InvalidChar("En encabezado: %x", c);
      if (state_ == HEAD_START_1) in_header_ = true;
      state_ = state_ == HEAD_START_1   ? HEAD_START_2
               : state_ == HEAD_START_2 ? HEAD_START_3
                                        : IN_HEAD;
      return true;
    }

    case IN_HEAD:
      // "<?xml" must be followed by white space. The declaration's attributes are then read by
      // BetweenAttributes and InAttribute, like a tag's.
      if (!ASCII::IsSpace(c)) return InvalidChar("En encabezado: %x", c);
      state_ = AFTER_TAG_NAME;
      return true;

    default:  // HEAD_END
      if (c != '>') return InvalidChar("En cierre de encabezado: %x", c);
      // The declaration gives no token. Its attributes are applied and then cleared.
      EndAttributes();
      if (!EndDeclaration()) return false;
      ClearBuffer();
      state_ = BASE_STATE;
      return true;
  }
}

// "<!": a comment, skipped up to "-->", or a document type declaration,
// skipped up to the first '>'.
bool Reader::InComment(char c) {
  switch (state_) {
    case COMMENT_BEGIN_1:
      // Only the first letter is checked: "<!D" is skipped up to the first '>' whatever follows
      // it.
      if (c == 'D') {
        state_ = IN_DOC_TYPE;
      } else if (c == '-') {
        state_ = COMMENT_BEGIN_2;
      } else if (c == '[') {
        cdata_matched_ = 1;
        state_ = CDATA_BEGIN;
      } else {
        return InvalidChar("En comentario: %x", c);
      }
      return true;

    case COMMENT_BEGIN_2:
      if (c != '-') return InvalidChar("En comentario: %x", c);
      state_ = IN_COMMENT;
      return true;

    case IN_COMMENT:
      if (c == '-') state_ = COMMENT_END_1;
      return true;

    case COMMENT_END_1:
      // A single '-' inside a comment, as in "<!-- a-b -->", goes back to IN_COMMENT. Only "--"
      // followed by '>' ends the comment.
      state_ = c == '-' ? COMMENT_END_2 : IN_COMMENT;
      return true;

    case COMMENT_END_2:
      if (c == '>') {
        ClearBuffer();
        state_ = BASE_STATE;
      } else {
        state_ = IN_COMMENT;
      }
      return true;

    default:  // IN_DOC_TYPE
      if (c == '>') {
        ClearBuffer();
        state_ = BASE_STATE;
      }
      return true;
  }
}

// <![CDATA[ ... ]]>: only inside an element; its characters are text as
// written, and never layout.
bool Reader::InCData(char c) {
  switch (state_) {
    case CDATA_BEGIN: {
      static constexpr char kOpen[] = "[CDATA[";
      // cdata_matched_ indexes "[CDATA[": seven characters must match, and the section counts only
      // inside an element.
      if (c != kOpen[cdata_matched_]) return InvalidChar("En CDATA: %x", c);
      if (++cdata_matched_ == sizeof(kOpen) - 1) {
        if (tag_count_ == 0) return InvalidChar("CDATA fuera de elemento: %x", c);
        // The flags are cleared, so a CDATA section holding only blanks is delivered as text.
        text_all_space_ = false;
        text_all_blank_ = false;
        state_ = IN_CDATA;
      }
      return true;
    }

    case IN_CDATA:
      if (c == ']') {
        state_ = CDATA_END_1;
        return true;
      }
      return PutText(c);

    case CDATA_END_1:
      if (c == ']') {
        state_ = CDATA_END_2;
        return true;
      }
      // A ']' not followed by a second one is kept, together with the character after it.
      if (!PutText(']') || !PutText(c)) return false;
      state_ = IN_CDATA;
      return true;

    default:  // CDATA_END_2
      if (c == '>') {
        // Text before and after the section joins it: "a<![CDATA[b]]>c" is delivered as the single
        // text "abc".
        state_ = BASE_STATE;  // the text goes on until the next markup
      } else if (c == ']') {
        // In "]]]>" the first ']' is text, and the last two with '>' end the section.
        if (!PutText(']')) return false;
      } else {
        if (!PutText(']') || !PutText(']') || !PutText(c)) return false;
        state_ = IN_CDATA;
      }
      return true;
  }
}

bool Reader::ParseNext() {
  // cur_token_ holds one token read ahead. It is handed out again until a Get call takes it, which
  // lets IsTag and PeekTag look without taking.
  if (cur_token_ != XMLNONE) return true;
  // A document that failed stays failed: parsing on from a broken state
  // would deliver tokens that were never written.
  if (failed_) return VXB::Error::Set(failure_);
  XML_TOKEN t = XMLNONE;
  if (!Parse(t)) {
    failed_ = true;
    failure_ = VXB::Error::GetCurrent();
    return false;
  }
  cur_token_ = t;
  return true;
}

bool Reader::GetToken(Token& t) {
  if (!ParseNext()) return false;
  t.Type = cur_token_;
  // A text token has its full length. A tag's value is only its name, up to the first 0, because
  // its attributes follow that 0 in text_.
  const std::size_t n = cur_token_ == XMLTEXT ? text_len_ : ::strnlen(text_, sizeof(text_) - 1);
  std::memcpy(t.Value, text_, n);
  t.Value[n] = 0;
  // The attributes point into the reader's buffer and stay valid only until the next parse.
  t.Attributes = (cur_token_ == XMLOPEN || cur_token_ == XMLEMPTY) ? attrs_ : nullptr;
  // text_ is kept until the next Parse, so "<br/>" gives OPEN "br" now and CLOSE "br" on the next
  // call.
  if (cur_token_ == XMLEMPTY) {
    t.Type = XMLOPEN;
    cur_token_ = XMLCLOSE;  // its close tag, with the same name, comes next
  } else {
    cur_token_ = XMLNONE;
  }
  return true;
}

bool Reader::IsTag() {
  if (!ParseNext()) return false;
  if (cur_token_ == XMLOPEN || cur_token_ == XMLEMPTY) return true;
  return VXB::Error::SetWithContext(VXB::Error::XML_NO_OPEN_TAG, "IsTag");
}

bool Reader::PeekTag(const char*& Name, const Attribute*& Attrs) {
  if (!ParseNext()) return false;
  if (cur_token_ != XMLOPEN && cur_token_ != XMLEMPTY) {
    return VXB::Error::SetWithContext(VXB::Error::XML_NO_OPEN_TAG, "PeekTag");
  }
  Name = text_;
  Attrs = attrs_;
  return true;
}

// Takes the open tag. An empty-element tag leaves its close as the next token, so GetCloseTag
// pairs with it.
bool Reader::GetOpenTag(const char*& Name, const Attribute*& Attrs) {
  if (!ParseNext()) return false;
  if (cur_token_ != XMLOPEN && cur_token_ != XMLEMPTY) {
    return VXB::Error::SetWithContext(VXB::Error::XML_TOKEN_MISMATCH, "%s esperando apertura",
                                      ToString(cur_token_));
  }
  Name = text_;
  Attrs = attrs_;
  cur_token_ = cur_token_ == XMLEMPTY ? XMLCLOSE : XMLNONE;
  return true;
}

bool Reader::GetCloseTag(const char*& Name) {
  if (!ParseNext()) return false;
  if (cur_token_ != XMLCLOSE) {
    return VXB::Error::SetWithContext(VXB::Error::XML_TOKEN_MISMATCH, "%s esperando cierre",
                                      ToString(cur_token_));
  }
  Name = text_;
  cur_token_ = XMLNONE;
  return true;
}

bool Reader::GetText(const char*& Text) {
  if (!ParseNext()) return false;
  if (cur_token_ != XMLTEXT) {
    return VXB::Error::SetWithContext(VXB::Error::XML_TOKEN_MISMATCH, "%s esperando texto",
                                      ToString(cur_token_));
  }
  Text = text_;
  cur_token_ = XMLNONE;
  return true;
}

// The field buffers are made on first use and kept for the reader's lifetime, because text_ is
// overwritten by the next parse.
bool Reader::GetField(const char*& FieldName, const char*& Value) {
  if (!field_name_) {
    field_name_ = std::make_unique<char[]>(MAX_NAME_LEN + 1);
    field_text_ = std::make_unique<char[]>(MAX_TEXT);
  }
  for (;;) {
    const char* name = nullptr;
    const Attribute* attrs = nullptr;
    if (!IsTag() || !GetOpenTag(name, attrs)) return false;
    const std::size_t name_length = ::strnlen(name, MAX_NAME_LEN);
    std::memcpy(field_name_.get(), name, name_length);
    field_name_[name_length] = 0;
    if (!ParseNext()) return false;
    // An element holding elements is not a field. For "<a><b>x</b></a>" the depth goes 1, 2 at
    // <b>, 1 at </b> and 0 at </a>, and the loop then reads the next element. An empty-element tag
    // never changes the depth, since Parse gives no close token for it.
    if (cur_token_ == XMLOPEN || cur_token_ == XMLEMPTY) {
      // An element holding elements: skip it whole, iteratively.
      unsigned depth = 1;
      while (depth > 0) {
        if (!ParseNext()) return false;
        if (cur_token_ == XMLOPEN) ++depth;
        if (cur_token_ == XMLCLOSE) --depth;
        cur_token_ = XMLNONE;
      }
      continue;
    }
    // "<a></a>" and "<a/>" give an empty value: for "<a/>" the pending token is already its close
    // tag.
    field_text_[0] = 0;
    if (cur_token_ == XMLTEXT) {
      // Text longer than MAX_TEXT - 1 characters is cut to that length.
      const std::size_t n = text_len_ < MAX_TEXT - 1 ? text_len_ : MAX_TEXT - 1;
      std::memcpy(field_text_.get(), text_, n);
      field_text_[n] = 0;
      cur_token_ = XMLNONE;
    }
    const char* close = nullptr;
    if (!GetCloseTag(close)) return false;
    // The close tag must name the element the field opened.
    if (std::strcmp(close, field_name_.get()) != 0) {
      return VXB::Error::SetWithContext(VXB::Error::XML_TAG_MISMATCH, "Tag: %s, se esperaba %s",
                                        close, field_name_.get());
    }
    // The returned pointers stay valid until the next GetField.
    FieldName = field_name_.get();
    Value = field_text_.get();
    return true;
  }
}

}  // namespace VXB::XML
