// The document's side-request mark for the length of one command: the skin's
// commands set it when the request came from a side page, the panes' commands
// always; it is cleared on every way out.
#pragma once

class SharedProfileMark {
public:
    SharedProfileMark(bool& flag, bool side) : m_flag(flag) { m_flag = side; }
    ~SharedProfileMark() { m_flag = false; }
    SharedProfileMark(const SharedProfileMark&) = delete;
    SharedProfileMark& operator=(const SharedProfileMark&) = delete;

private:
    bool& m_flag;
};
