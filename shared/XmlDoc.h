// The program's small XML reader and writer: one UTF-8 document text and a
// table of the elements in it, walked with a position. Reads the fields blocks
// the console tools print and the tag-bar XML of old management files; the
// console tools write their fields block with it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CXmlDoc {
public:
    // An empty document; its error text reads "Empty document" until a text is set.
    CXmlDoc();
    explicit CXmlDoc(std::string_view text);

    // Replaces the text and parses it; the position returns to the document level.
    void LoadText(std::string_view text);
    const std::string& GetDocText() const { return m_text; }
    // Empty, or the first parse problem that counts.
    const std::string& GetErrorText() const { return m_error; }
    bool IsWellFormed() const { return !(m_elements[0].flags & kDocNotWellFormed); }

    // Moves to the next element at the current level named `name` (any name when
    // empty); false, with the position unchanged, when there is none.
    bool FindElement(std::string_view name = {});
    // Makes the current element the parent; the next FindElement searches its children.
    bool EnterElement();
    // The way back: the parent becomes the current element again, and the next
    // FindElement searches its following siblings. False at the document level.
    bool LeaveElement();
    std::string GetElementName() const;
    // The element's text with entities resolved; empty for an element with child
    // elements, an empty element or no current element.
    std::string GetText() const;
    std::string GetAttribute(std::string_view name) const;
    // The markup between the start and the end tag, unchanged.
    std::string GetInnerMarkup() const;

    // Appends an element (empty-element form when `text` is empty) after the
    // current one at the current level and makes it current. Always true.
    bool AppendElement(std::string_view name, std::string_view text = {});
    // Sets an attribute of the current element; false without one.
    bool SetAttribute(std::string_view name, std::string_view value);

    // The search behind FindElement: the next matching element index, or 0.
    int FindElementPos(int current, int parent, std::string_view name) const;

    // What the last parse cost: the nodes it read and the element records it
    // linked, matched, closed or moved. It grows in proportion to the text
    // whatever the nesting, which a test and a benchmark check.
    std::size_t ParseWork() const { return m_parseWork; }

private:
    static constexpr uint32_t kFirstChild = 1u << 19;
    static constexpr uint32_t kNotEnded = 1u << 20;
    static constexpr uint32_t kProblemInside = 1u << 21;
    static constexpr uint32_t kDocNotWellFormed = 1u << 23;

    struct Element {
        std::size_t start = 0;        // offset of "<"
        std::size_t length = 0;       // to the ">" of the end tag (of the start tag when empty)
        std::size_t startTagLength = 0;
        std::size_t endTagLength = 0; // 0 for an empty element
        uint32_t level = 0;
        uint32_t flags = 0;
        int parent = 0;
        int firstChild = 0;
        int next = 0;
        int prev = 0;                 // the first child's holds the last child
    };

    enum class NodeKind { End, Text, Whitespace, StartTag, EmptyTag, EndTag, Other, Error };
    struct Node {
        NodeKind kind = NodeKind::End;
        std::size_t start = 0;
        std::size_t end = 0;
        std::string message;
    };

    // The open elements of a parse, innermost last, with the stack positions of
    // each name's open elements, so that an end tag finds its match at once.
    class OpenElements {
    public:
        void Push(int index, std::string_view name);
        int Pop();  // the innermost's index
        int Innermost() const { return m_stack.empty() ? 0 : m_stack.back().index; }
        std::size_t Depth() const { return m_stack.size(); }
        // The position of the innermost open element of that name; Depth() when none.
        std::size_t Find(std::string_view name) const;

    private:
        struct Entry {
            int index;
            std::string_view name;
        };
        std::vector<Entry> m_stack;
        std::unordered_map<std::string_view, std::vector<std::size_t>> m_byName;
    };

    void Parse();
    Node ScanNode(std::size_t pos) const;
    std::size_t TagEnd(std::size_t from) const;
    void NoteProblem(int innermost, const std::string& message);
    // Closes the innermost open element as not ended.
    void CloseNotEnded(OpenElements& open);
    void LinkLastChild(int parent, int child);
    // Sets every element's parent, level and first-child flag from the lists.
    void LinkParents();
    std::string_view NameAt(std::size_t start, std::string_view stops) const;
    void Insert(std::size_t position, std::string_view text, int growFrom);
    std::size_t AttributeScan(const Element& e, std::string_view name, std::size_t& valueStart,
                              std::size_t& valueEnd, bool& found) const;

    std::string m_text;
    std::string m_error;
    std::vector<Element> m_elements;  // index 0 is the document
    int m_parent = 0;
    int m_current = 0;
    int m_child = 0;
    int m_nodeType = 0;
    std::size_t m_parseWork = 0;
};
