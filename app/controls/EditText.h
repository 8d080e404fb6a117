// The text of a multi-line edit exactly as typed: paragraph and line separators
// become LF and nothing else changes (non-breaking spaces stay).
#pragma once

#include <string>

class QPlainTextEdit;

std::string EditText(const QPlainTextEdit& edit);
