/*
 * Turns XML text into a flat table of elements that hold offsets into that text, lets a cursor
 * walk the table, and edits the text in place. Parse reads node by node through ScanNode, keeps
 * unclosed start tags in OpenElements and links elements by index; entry 0 stands for the
 * document, so index 0 also means "none". Damaged markup still gives a walkable tree, with a
 * message in m_error. FindElement, EnterElement and LeaveElement move m_parent and m_current,
 * which the getters and editors work from. AppendElement and SetAttribute must correct the stored
 * offsets themselves, since nothing is parsed again after an edit.
 */
#include "shared/XmlDoc.h"

#include <cstdlib>
#include <string>

namespace {

// The four blanks of XML, without the VT and FF that kAsciiBlanks in TextConvert.h has. IsBlank
// must accept the same set.
constexpr std::string_view kBlanks = " \t\n\r";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Quotes are replaced only for attributes: SetAttribute wraps its values in double quotes, where a
// bare one would end the value early. In element text they stay as they are.
std::string Escape(std::string_view text, bool attribute)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '\'': out += attribute ? "&apos;" : "'"; break;
        case '"': out += attribute ? "&quot;" : "\""; break;
        default: out += c;
        }
    }
    return out;
}

// Each continuation byte carries six low bits and the lead byte the rest: U+3042 takes the third
// branch and becomes E3 81 82. The range is not checked here; Unescape rejects zero, surrogates
// and values above 0x10FFFF before it calls.
void AppendCodePoint(std::string& out, unsigned long cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Resolves the five named entities and numeric references; any other "&" is
// copied as it is.
std::string Unescape(std::string_view text)
{
    static constexpr struct { std::string_view entity; char c; } kNamed[] = {
        {"&lt;", '<'}, {"&amp;", '&'}, {"&gt;", '>'}, {"&apos;", '\''}, {"&quot;", '"'},
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '&') {
            out += text[i++];
            continue;
        }
        bool done = false;
        for (const auto& n : kNamed)
            if (text.substr(i, n.entity.size()) == n.entity) {
                // The resolved character goes straight to the output and is not scanned again, so
                // "&amp;lt;" gives the text "&lt;" and not "<".
                out += n.c;
                i += n.entity.size();
                done = true;
                break;
            }
        if (done)
            continue;
        if (i + 1 < text.size() && text[i + 1] == '#') {
            const bool hex = i + 2 < text.size() && (text[i + 2] == 'x' || text[i + 2] == 'X');
            const std::size_t digits = i + (hex ? 3 : 2);
            const std::size_t semi = text.find(';', digits);
            // At least one digit is required, and the semicolon may stand at most eight characters
            // after the "&": "&#x1F600;" just fits. The limit also keeps a stray "&#" from pairing
            // with a semicolon far away.
            if (semi != std::string_view::npos && semi > digits && semi - i <= 8) {
                const std::string number(text.substr(digits, semi - digits));
                char* end = nullptr;
                const unsigned long cp = std::strtoul(number.c_str(), &end, hex ? 16 : 10);
                // strtoul stops at the first character that is no digit, so the whole number was
                // read only if `end` reached the terminator. Zero would put a NUL into the text,
                // and surrogates have no UTF-8 form.
                if (end != nullptr && *end == '\0' && cp > 0 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) {
                    AppendCodePoint(out, cp);
                    i = semi + 1;
                    continue;
                }
            }
        }
        out += text[i++];
    }
    return out;
}

// Each "%" takes the next argument. Only the pattern is scanned, so a "%" inside an argument, such
// as an element name from the text, is copied literally, as is one in the pattern once the
// arguments run out.
std::string Format(std::string_view pattern, std::initializer_list<std::string> args)
{
    std::string out;
    auto arg = args.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && arg != args.end()) {
            out += *arg++;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

} // namespace

// Parsing the empty text creates entry 0, which the cursor methods and AppendElement index without
// a check.
CXmlDoc::CXmlDoc() { Parse(); }

CXmlDoc::CXmlDoc(std::string_view text) : m_text(text) { Parse(); }

void CXmlDoc::LoadText(std::string_view text)
{
    m_text = text;
    // Parse keeps the first message it finds in m_error and does not clear it, so the one from the
    // previous text has to go first.
    m_error.clear();
    Parse();
}

// The view points into m_text and ends with the next edit of it; a caller that needs the name
// longer must copy it, as AppendElement does with the parent's name. Without a stop character the
// name runs to the end of the text.
std::string_view CXmlDoc::NameAt(std::size_t start, std::string_view stops) const
{
    if (start > m_text.size())
        return {};
    std::size_t end = m_text.find_first_of(stops, start);
    if (end == std::string::npos)
        end = m_text.size();
    return std::string_view(m_text).substr(start, end - start);
}

// Finds the ">" that closes a tag, skipping those inside quoted values: in "<a b="x>y">" it is the
// last one. A quote opens a value only after "=", with blanks allowed between; elsewhere it is an
// ordinary character. A value without its closing quote gives npos, so the tag counts as
// unterminated.
std::size_t CXmlDoc::TagEnd(std::size_t from) const
{
    bool afterEquals = false;
    for (std::size_t i = from; i < m_text.size(); ++i) {
        const char c = m_text[i];
        if (c == '>')
            return i;
        if (c == '=') {
            afterEquals = true;
        } else if ((c == '"' || c == '\'') && afterEquals) {
            const std::size_t close = m_text.find(c, i + 1);
            if (close == std::string::npos)
                return std::string::npos;
            i = close;
            afterEquals = false;
        } else if (!IsBlank(c)) {
            afterEquals = false;
        }
    }
    return std::string::npos;
}

// Classifies the one node that starts at `pos` and sets `end` just past it. It changes nothing in
// the document, so GetText can use it again on an element's content. Every node found ends beyond
// `pos`, error nodes included, which is what keeps the loops of the callers moving.
CXmlDoc::Node CXmlDoc::ScanNode(std::size_t pos) const
{
    Node n;
    n.start = pos;
    const std::size_t size = m_text.size();
    if (pos >= size)
        return n;
    // Reads "\0" past the end, so text that breaks off after "<" or "<!" falls through to an error
    // branch instead of being read out of bounds.
    auto at = [&](std::size_t i) { return i < size ? m_text[i] : '\0'; };
    // `end` decides how scanning recovers: after a malformed tag it is pos + 1, so only the "<" is
    // dropped and what follows is read as text; after an unterminated one it is the text size,
    // which ends the parse.
    auto fail = [&](std::string message, std::size_t end) {
        n.kind = NodeKind::Error;
        n.message = std::move(message);
        n.end = end;
        return n;
    };
    // The search starts behind the two opening characters, so the "?" of "<?" cannot serve as part
    // of its own "?>".
    auto until = [&](std::string_view close, const char* kind) {
        const std::size_t found = m_text.find(close, pos + 2);
        if (found == std::string::npos)
            return fail(Format("% at offset % unterminated", {kind, std::to_string(pos)}), size);
        n.kind = NodeKind::Other;
        n.end = found + close.size();
        return n;
    };
    const std::string offset = std::to_string(pos);

    if (m_text[pos] != '<') {
        std::size_t end = m_text.find('<', pos);
        if (end == std::string::npos)
            end = size;
        // With nothing but blanks up to the end of the text the search gives npos, which is also
        // >= end, so that case counts as blank too.
        const bool blank = m_text.find_first_not_of(kBlanks, pos) >= end;
        n.kind = blank ? NodeKind::Whitespace : NodeKind::Text;
        n.end = end;
        return n;
    }
    const auto c1 = static_cast<unsigned char>(at(pos + 1));
    if (c1 == '/') {
        const std::size_t end = TagEnd(pos + 2);
        if (end == std::string::npos)
            return fail(Format("% at offset % unterminated", {"Element end tag", offset}), size);
        n.kind = NodeKind::EndTag;
        n.end = end + 1;
        return n;
    }
    if (c1 == '?')
        return until("?>", "Processing instruction");
    if (c1 == '!') {
        const char c2 = at(pos + 2);
        if (c2 == '-') {
            if (at(pos + 3) != '-')
                return fail(Format("Incorrect % at offset %", {"comment tag", offset}), pos + 1);
            return until("-->", "Comment");
        }
        if (c2 == '[') {
            if (at(pos + 3) != 'C')
                return fail(Format("Incorrect % at offset %", {"tag", offset}), pos + 1);
            return until("]]>", "CDATA Section");
        }
        if (c2 == 'D') {
            // Brackets are counted because the internal subset holds declarations with a ">" of
            // their own. In "<!DOCTYPE a [<!ELEMENT a ANY>]>" the first ">" is met at depth 1 and
            // passed over, and the second ends the node.
            int depth = 0;
            for (std::size_t i = pos + 2; i < size; ++i) {
                if (m_text[i] == '[')
                    ++depth;
                else if (m_text[i] == ']' && depth > 0)
                    --depth;
                else if (m_text[i] == '>' && depth == 0) {
                    n.kind = NodeKind::Other;
                    n.end = i + 1;
                    return n;
                }
            }
            return fail(Format("% at offset % unterminated", {"Doctype", offset}), size);
        }
        if (c2 == 'E' || c2 == 'A' || c2 == 'N')
            return until(">", "Doctype");
        return fail(Format("Incorrect % at offset %", {"! tag", offset}), pos + 1);
    }
    // c1 is unsigned, so bytes from 0x80 up fail every range: a name that starts with a non-ASCII
    // character is reported as an error.
    const bool nameStart = (c1 >= 'A' && c1 <= 'Z') || c1 == '_' || c1 == ':' || (c1 >= 0x61 && c1 <= 0x7F);
    if (!nameStart)
        return fail(Format("Incorrect % at offset %", {"tag name character", offset}), pos + 1);
    const std::size_t end = TagEnd(pos + 1);
    if (end == std::string::npos)
        return fail(Format("% at offset % unterminated", {"Element tag", offset}), size);
    bool empty = false;
    // A "/" before the ">" marks an empty element only right after the name, a blank or a quote.
    // In "<a b=c/>" it belongs to the unquoted value, so that is a start tag, and AttributeScan
    // reads the value as "c/" to match.
    if (m_text[end - 1] == '/') {
        const std::size_t nameEnd = pos + 1 + NameAt(pos + 1, " \t\n\r/>").size();
        const char before = m_text[end - 2];
        empty = end - 1 == nameEnd || IsBlank(before) || before == '"' || before == '\'';
    }
    n.kind = empty ? NodeKind::EmptyTag : NodeKind::StartTag;
    n.end = end + 1;
    return n;
}

// The `prev` of a first child points to the last child, which makes appending independent of the
// number of children, while the `next` of the last child is 0. Code that relinks siblings has to
// keep both ends right; kFirstChild tells a true predecessor from this link back.
void CXmlDoc::LinkLastChild(int parent, int child)
{
    Element& p = m_elements[static_cast<std::size_t>(parent)];
    Element& c = m_elements[static_cast<std::size_t>(child)];
    c.parent = parent;
    c.next = 0;
    if (p.firstChild == 0) {
        p.firstChild = child;
        c.prev = child;
        c.flags |= kFirstChild;
        return;
    }
    const int last = m_elements[static_cast<std::size_t>(p.firstChild)].prev;
    m_elements[static_cast<std::size_t>(last)].next = child;
    c.prev = last;
    m_elements[static_cast<std::size_t>(p.firstChild)].prev = child;
}

// The flags mark every problem, but only the first message is kept, since later ones are often
// consequences of it. With `innermost` 0 the document flag alone records it.
void CXmlDoc::NoteProblem(int innermost, const std::string& message)
{
    m_elements[0].flags |= kDocNotWellFormed;
    if (innermost != 0)
        m_elements[static_cast<std::size_t>(innermost)].flags |= kProblemInside;
    if (m_error.empty())
        m_error = message;
}

// Gives up on the innermost open element: it shrinks to its start tag and its children move up
// behind it. For "<a><b><c></a>" first c and then b is closed this way, and a ends with the
// children b and c. The `parent` fields of moved children are out of date until LinkParents runs,
// but that of an open element still names the element around it, so e.parent can be used here.
void CXmlDoc::CloseNotEnded(OpenElements& open)
{
    auto el = [this](int i) -> Element& { return m_elements[static_cast<std::size_t>(i)]; };
    const int index = open.Pop();
    Element& e = el(index);
    e.flags |= kNotEnded;
    e.length = e.startTagLength;
    e.endTagLength = 0;
    ++m_parseWork;
    // Its children follow it as siblings under its parent. The list is spliced
    // whole; their parent and level fields are set once, after the walk, so that
    // children moved up through many open elements cost nothing per level.
    if (e.firstChild != 0) {
        const int first = e.firstChild;
        const int last = el(first).prev;
        el(first).prev = index;
        el(last).next = e.next;
        if (e.next != 0)
            el(e.next).prev = last;
        else
            el(el(e.parent).firstChild).prev = last;
        e.next = first;
        e.firstChild = 0;
        m_parseWork += 2;
    }
    // The text with the problem no longer lies inside this element, so the mark passes to the
    // parent, which now holds it.
    if (e.flags & kProblemInside) {
        e.flags &= ~kProblemInside;
        el(e.parent).flags |= kProblemInside;
    }
    m_elements[0].flags |= kDocNotWellFormed;
}

void CXmlDoc::LinkParents()
{
    // A parent is always created before its children, moved ones included, so
    // one pass in creation order reaches every parent before its children.
    for (std::size_t p = 0; p < m_elements.size(); ++p) {
        // The document does not count as a level: root elements and their siblings get 0, their
        // children 1. A parent's own level is already final when its children are reached.
        const uint32_t level = p == 0 ? 0 : m_elements[p].level + 1;
        bool first = true;
        for (int c = m_elements[p].firstChild; c != 0; c = m_elements[static_cast<std::size_t>(c)].next) {
            Element& child = m_elements[static_cast<std::size_t>(c)];
            child.parent = static_cast<int>(p);
            child.level = level;
            child.flags = first ? (child.flags | kFirstChild) : (child.flags & ~kFirstChild);
            first = false;
            ++m_parseWork;
        }
    }
}

// The position is noted before the push, so it equals the entry's index in m_stack. The names are
// views into m_text, which must not change while the stack is in use.
void CXmlDoc::OpenElements::Push(int index, std::string_view name)
{
    m_byName[name].push_back(m_stack.size());
    m_stack.push_back({index, name});
}

// The stack must not be empty. The top entry is the newest of its name as well, so its position is
// the last in that name's list. Lists that run empty are erased, because Find takes back() of any
// list it meets.
int CXmlDoc::OpenElements::Pop()
{
    const Entry entry = m_stack.back();
    m_stack.pop_back();
    const auto it = m_byName.find(entry.name);
    it->second.pop_back();
    if (it->second.empty())
        m_byName.erase(it);
    return entry.index;
}

// Looks the name up without walking the stack, so many unmatched end tags in deep nesting stay
// cheap. The stack's depth as the result means that no such element is open.
std::size_t CXmlDoc::OpenElements::Find(std::string_view name) const
{
    const auto it = m_byName.find(name);
    return it == m_byName.end() ? m_stack.size() : it->second.back();
}

// Rebuilds the table from m_text and puts the cursor back on the document, so indices from an
// earlier parse lose their meaning. Problems do not stop it: an error node is noted and scanning
// goes on from its end.
void CXmlDoc::Parse()
{
    m_elements.assign(1, Element{});
    m_elements[0].length = m_text.size();
    m_parent = m_current = m_child = m_nodeType = 0;
    m_parseWork = 0;
    if (m_text.empty()) {
        m_error = "Empty document";
        return;
    }
    OpenElements open;
    std::size_t pos = 0;
    for (;;) {
        const Node n = ScanNode(pos);
        if (n.kind == NodeKind::End)
            break;
        ++m_parseWork;
        pos = n.end;
        const int innermost = open.Innermost();
        switch (n.kind) {
        case NodeKind::StartTag:
        case NodeKind::EmptyTag: {
            Element e;
            e.start = n.start;
            e.startTagLength = e.length = n.end - n.start;
            // Provisional: CloseNotEnded may still move the element up, and LinkParents sets the
            // final level.
            e.level = static_cast<uint32_t>(open.Depth());
            m_elements.push_back(e);
            const int index = static_cast<int>(m_elements.size() - 1);
            LinkLastChild(innermost, index);
            ++m_parseWork;
            if (n.kind == NodeKind::StartTag)
                open.Push(index, NameAt(n.start + 1, " \t\n\r=/[]>"));
            break;
        }
        case NodeKind::EndTag: {
            const std::string_view name = NameAt(n.start + 2, " \t\n\r/>");
            // The innermost open element of that name.
            const std::size_t match = open.Find(name);
            // An end tag without a partner is noted and skipped; the open elements stay open.
            if (match == open.Depth()) {
                NoteProblem(innermost, Format("No start tag for end tag '%' at offset %",
                                              {std::string(name), std::to_string(n.start)}));
                break;
            }
            // Everything opened inside the match was never ended. In "<a><b><c></a>" the match is
            // at 0 and the depth 3, so two elements are closed, and the message names end tag 'a'
            // at offset 10 and start tag 'c' at offset 6. The loop leaves the match itself on top
            // for the Pop below.
            while (open.Depth() > match + 1) {
                const Element& ie = m_elements[static_cast<std::size_t>(open.Innermost())];
                if (m_error.empty())
                    m_error = Format("End tag '%' at offset % does not match start tag '%' at offset %",
                                     {std::string(name), std::to_string(n.start + 1),
                                      std::string(NameAt(ie.start + 1, " \t\n\r=/[]>")), std::to_string(ie.start)});
                CloseNotEnded(open);
            }
            Element& e = m_elements[static_cast<std::size_t>(open.Pop())];
            e.length = n.end - e.start;
            e.endTagLength = n.end - n.start;
            ++m_parseWork;
            break;
        }
        case NodeKind::Error:
            NoteProblem(innermost, n.message);
            break;
        default:
            break;
        }
    }
    // What is still open at the end of the text is closed from the inside out, because
    // CloseNotEnded relies on working at the innermost element.
    while (open.Depth() > 0) {
        const Element& ie = m_elements[static_cast<std::size_t>(open.Innermost())];
        if (m_error.empty())
            m_error = Format("Element '%' at offset % not ended",
                             {std::string(NameAt(ie.start + 1, " \t\n\r=/[]>")), std::to_string(ie.start)});
        CloseNotEnded(open);
    }
    LinkParents();
    // These two checks replace an earlier message. In "<a><b>" neither element is ended, closing a
    // moves b up beside it, and the message changes from the missing end of 'b' to the sibling.
    // Entry 1 is the first element created and therefore the first root.
    if (m_elements.size() == 1)
        m_error = "No root element";
    else if (m_elements[1].next != 0)
        m_error = "Root element has sibling";
}

// Searches the siblings after `current`, or all children of `parent` when `current` is 0. An empty
// name matches any element, names are case-sensitive, and an index outside the table gives 0 like
// a failed search.
int CXmlDoc::FindElementPos(int current, int parent, std::string_view name) const
{
    const auto count = static_cast<int>(m_elements.size());
    if (current < 0 || current >= count || parent < 0 || parent >= count)
        return 0;
    int index = current != 0 ? m_elements[static_cast<std::size_t>(current)].next
                             : m_elements[static_cast<std::size_t>(parent)].firstChild;
    while (index != 0) {
        const Element& e = m_elements[static_cast<std::size_t>(index)];
        if (name.empty() || NameAt(e.start + 1, " \t\n\r<>=\\/?!") == name)
            return index;
        index = e.next;
    }
    return 0;
}

// Repeated calls step through the matching siblings, since each search starts behind m_current. A
// failed call leaves the cursor where it was.
bool CXmlDoc::FindElement(std::string_view name)
{
    const int found = FindElementPos(m_current, m_parent, name);
    if (found == 0)
        return false;
    m_current = found;
    m_parent = m_elements[static_cast<std::size_t>(found)].parent;
    m_child = 0;
    m_nodeType = 1;
    return true;
}

// With m_current at 0 the next FindElement starts at the first child, and AppendElement adds
// behind the last one.
bool CXmlDoc::EnterElement()
{
    if (m_current == 0)
        return false;
    m_parent = m_current;
    m_current = 0;
    m_child = 0;
    m_nodeType = 0;
    return true;
}

// Makes the entered element current again, so the next FindElement goes on with the sibling after
// it. False at document level.
bool CXmlDoc::LeaveElement()
{
    if (m_parent == 0)
        return false;
    m_current = m_parent;
    m_parent = m_elements[static_cast<std::size_t>(m_current)].parent;
    m_child = 0;
    m_nodeType = 1;
    return true;
}

std::string CXmlDoc::GetElementName() const
{
    if (m_current == 0)
        return {};
    return std::string(NameAt(m_elements[static_cast<std::size_t>(m_current)].start + 1, " \t\n\r<>=\\/?!"));
}

// The raw text between the tags, entities unresolved. For "<a>hi</a>" it starts at 3 and has 0 + 9
// - 4 - 3 = 2 characters. Without an end tag, whether the element is empty or was never ended,
// there is no content to give.
std::string CXmlDoc::GetInnerMarkup() const
{
    if (m_current == 0)
        return {};
    const Element& e = m_elements[static_cast<std::size_t>(m_current)];
    if (e.endTagLength == 0)
        return {};
    const std::size_t from = e.start + e.startTagLength;
    return m_text.substr(from, e.start + e.length - e.endTagLength - from);
}

// Gives text only for an element without child elements. Content without "<" is unescaped whole;
// otherwise it is put together from its text and CDATA nodes, and comments and processing
// instructions add nothing.
std::string CXmlDoc::GetText() const
{
    if (m_current == 0)
        return {};
    const Element& e = m_elements[static_cast<std::size_t>(m_current)];
    if (e.firstChild != 0 || e.endTagLength == 0)
        return {};
    const std::size_t from = e.start + e.startTagLength;
    const std::size_t to = e.start + e.length - e.endTagLength;
    const std::string_view content = std::string_view(m_text).substr(from, to - from);
    if (content.find('<') == std::string_view::npos)
        return Unescape(content);
    std::string out;
    for (std::size_t pos = from; pos < to;) {
        const Node n = ScanNode(pos);
        if (n.kind == NodeKind::End)
            break;
        // ScanNode looks at the whole document, so its end is held within this element's content.
        const std::size_t end = n.end < to ? n.end : to;
        if (n.kind == NodeKind::Text) {
            out += Unescape(std::string_view(m_text).substr(pos, end - pos));
        } else if (n.kind == NodeKind::Other && m_text.compare(pos, 9, "<![CDATA[") == 0 && end >= pos + 12) {
            out += m_text.substr(pos + 9, end - pos - 12);
        }
        pos = end > pos ? end : pos + 1;
    }
    return out;
}

// Walks the words of the start tag. When found, valueStart and valueEnd enclose the value with its
// quotes, and the first of several equal names wins. When not found, the result is the place
// before the closing ">" or "/" where SetAttribute inserts a new attribute.
std::size_t CXmlDoc::AttributeScan(const Element& e, std::string_view name, std::size_t& valueStart,
                                   std::size_t& valueEnd, bool& found) const
{
    found = false;
    const std::size_t tagEnd = e.start + e.startTagLength;
    std::size_t i = e.start + 1 + NameAt(e.start + 1, " \t\n\r/>").size();
    for (;;) {
        while (i < tagEnd && IsBlank(m_text[i]))
            ++i;
        if (i >= tagEnd || m_text[i] == '>' || m_text[i] == '/' || m_text[i] == '?')
            return i;
        const std::size_t wordStart = i;
        // A quoted string standing where a name belongs is passed over as one word, so nothing
        // inside it is taken for an attribute.
        if (m_text[i] == '"' || m_text[i] == '\'') {
            const std::size_t close = m_text.find(m_text[i], i + 1);
            i = close == std::string::npos || close >= tagEnd ? tagEnd : close + 1;
        } else {
            const std::size_t stop = m_text.find_first_of("= \t\n\r>/?", i);
            i = stop == std::string::npos || stop > tagEnd ? tagEnd : stop;
        }
        const std::string_view word = std::string_view(m_text).substr(wordStart, i - wordStart);
        std::size_t j = i;
        while (j < tagEnd && IsBlank(m_text[j]))
            ++j;
        // A word without "=" has no value and is skipped, even if it equals `name`.
        if (j >= tagEnd || m_text[j] != '=')
            continue;
        ++j;
        while (j < tagEnd && IsBlank(m_text[j]))
            ++j;
        const std::size_t vStart = j;
        if (j < tagEnd && (m_text[j] == '"' || m_text[j] == '\'')) {
            const std::size_t close = m_text.find(m_text[j], j + 1);
            j = close == std::string::npos || close >= tagEnd ? tagEnd : close + 1;
        } else {
            const std::size_t stop = m_text.find_first_of(" \t\n\r>", j);
            j = stop == std::string::npos || stop > tagEnd ? tagEnd : stop;
        }
        if (word == name) {
            found = true;
            valueStart = vStart;
            valueEnd = j;
            return i;
        }
        i = j;
    }
}

// A missing attribute and one with an empty value both give an empty string.
std::string CXmlDoc::GetAttribute(std::string_view name) const
{
    if (m_current == 0)
        return {};
    std::size_t from = 0, to = 0;
    bool found = false;
    AttributeScan(m_elements[static_cast<std::size_t>(m_current)], name, from, to, found);
    if (!found)
        return {};
    std::string_view value = std::string_view(m_text).substr(from, to - from);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    else if (!value.empty() && (value.front() == '"' || value.front() == '\''))
        value = value.substr(1);
    return Unescape(value);
}

// Puts `text` into m_text and moves every element that starts at or after `position`. `growFrom`
// and its ancestors contain the new text, so they grow instead and must start before `position`; 0
// means that only the document grows. Tag lengths are left to the caller.
void CXmlDoc::Insert(std::size_t position, std::string_view text, int growFrom)
{
    m_text.insert(position, text);
    for (std::size_t i = 1; i < m_elements.size(); ++i)
        if (m_elements[i].start >= position)
            m_elements[i].start += text.size();
    for (int a = growFrom; a != 0; a = m_elements[static_cast<std::size_t>(a)].parent)
        m_elements[static_cast<std::size_t>(a)].length += text.size();
    m_elements[0].length = m_text.size();
}

// Adds an element behind the current one, or as the last child of m_parent when none is current,
// and makes it current, so successive calls keep their order. Empty text gives an empty tag.
// `text` is escaped, but `name` goes in as it is and must be a valid element name.
bool CXmlDoc::AppendElement(std::string_view name, std::string_view text)
{
    const std::string escaped = Escape(text, false);
    const std::string startTag = text.empty() ? "<" + std::string(name) + "/>" : "<" + std::string(name) + ">";
    std::string markup = startTag + (text.empty() ? std::string() : escaped + "</" + std::string(name) + ">");
    const std::size_t elementLength = markup.size();
    markup += "\r\n";

    const int parent = m_parent;
    std::size_t newStart = 0;
    Element& par = m_elements[static_cast<std::size_t>(parent)];
    if (m_current == 0 && parent != 0 && par.endTagLength == 0 && par.startTagLength >= 2
        && m_text.compare(par.start + par.startTagLength - 2, 2, "/>") == 0) {
        // An empty parent opens into a start tag, the new child and its end tag.
        const std::string parentName(NameAt(par.start + 1, " \t\n\r<>=\\/?!"));
        const std::string endTag = "</" + parentName + ">";
        const std::size_t slash = par.start + par.startTagLength - 2;
        // With "<a/>" and a child b holding "x", the "/>" at 2 becomes ">", a line break, the
        // child, a line break and "</a>". The start tag shrinks from 4 to 3, and the child starts
        // at slash + 3 = 5, behind the ">" and CR LF.
        const std::string inserted = ">\r\n" + markup + endTag;
        m_text.replace(slash, 2, inserted);
        const std::size_t delta = inserted.size() - 2;
        for (std::size_t i = 1; i < m_elements.size(); ++i)
            if (m_elements[i].start >= slash + 2)
                m_elements[i].start += delta;
        par.startTagLength -= 1;
        par.endTagLength = endTag.size();
        par.length += delta;
        for (int a = par.parent; a != 0; a = m_elements[static_cast<std::size_t>(a)].parent)
            m_elements[static_cast<std::size_t>(a)].length += delta;
        m_elements[0].length = m_text.size();
        newStart = slash + 3;
    } else {
        std::size_t at;
        if (m_current != 0) {
            const Element& cur = m_elements[static_cast<std::size_t>(m_current)];
            at = cur.start + cur.length;
        } else if (parent == 0) {
            at = m_text.size();
        } else {
            at = par.start + par.length - par.endTagLength;
        }
        // Blanks before the next tag or the end of the text are stepped over, so the new element
        // goes on a line of its own behind the existing line break. If other text follows, the
        // position stays, because those blanks belong to that text.
        std::size_t skip = at;
        while (skip < m_text.size() && IsBlank(m_text[skip]))
            ++skip;
        if (skip == m_text.size() || m_text[skip] == '<')
            at = skip;
        // Nothing stands between the parent's tags yet, so the child needs a line break before it
        // as well. This has to be tested before Insert, which makes the parent longer.
        if (parent != 0 && par.length == par.startTagLength + par.endTagLength)
            markup.insert(0, "\r\n");
        // What exceeds the element and its trailing CR LF is the leading line break: 2 characters
        // if it was added, otherwise 0.
        newStart = at + (markup.size() - elementLength - 2);
        Insert(at, markup, parent);
    }

    Element e;
    e.start = newStart;
    e.length = elementLength;
    e.startTagLength = startTag.size();
    e.endTagLength = text.empty() ? 0 : name.size() + 3;
    e.level = parent == 0 ? 0 : m_elements[static_cast<std::size_t>(parent)].level + 1;
    // This may move the table, so references taken before it, such as `par`, must not be used
    // afterwards; the code below looks its elements up again.
    m_elements.push_back(e);
    const int index = static_cast<int>(m_elements.size() - 1);
    if (m_current != 0) {
        Element& cur = m_elements[static_cast<std::size_t>(m_current)];
        Element& added = m_elements[static_cast<std::size_t>(index)];
        added.parent = parent;
        added.prev = m_current;
        added.next = cur.next;
        // Behind a last child the new element becomes the last one, and the first child's link
        // back has to name it.
        if (cur.next != 0)
            m_elements[static_cast<std::size_t>(cur.next)].prev = index;
        else
            m_elements[static_cast<std::size_t>(m_elements[static_cast<std::size_t>(parent)].firstChild)].prev = index;
        cur.next = index;
    } else {
        LinkLastChild(parent, index);
    }
    m_current = index;
    m_nodeType = 1;
    return true;
}

// Sets or adds an attribute of the current element; false without one. The value is always written
// in double quotes, whichever quotes the old one had.
bool CXmlDoc::SetAttribute(std::string_view name, std::string_view value)
{
    if (m_current == 0)
        return false;
    const std::string quoted = "\"" + Escape(value, true) + "\"";
    std::size_t from = 0, to = 0;
    bool found = false;
    const std::size_t stop = AttributeScan(m_elements[static_cast<std::size_t>(m_current)], name, from, to, found);
    if (found) {
        // Remove the old value, then insert the new one where it stood.
        m_text.erase(from, to - from);
        const std::size_t removed = to - from;
        for (std::size_t i = 1; i < m_elements.size(); ++i)
            if (m_elements[i].start >= to)
                m_elements[i].start -= removed;
        for (int a = m_current; a != 0; a = m_elements[static_cast<std::size_t>(a)].parent)
            m_elements[static_cast<std::size_t>(a)].length -= removed;
        // Insert adjusts starts and whole lengths only, so the start tag is corrected here.
        // Changing b in "<a b="1">" to 22 removes 3 characters and adds 4, taking the tag from 9
        // through 6 to 10.
        m_elements[static_cast<std::size_t>(m_current)].startTagLength -= removed;
        Insert(from, quoted, m_current);
        m_elements[static_cast<std::size_t>(m_current)].startTagLength += quoted.size();
        return true;
    }
    const std::string attribute = " " + std::string(name) + "=" + quoted;
    Insert(stop, attribute, m_current);
    m_elements[static_cast<std::size_t>(m_current)].startTagLength += attribute.size();
    return true;
}
