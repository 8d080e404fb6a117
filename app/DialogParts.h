// Pieces the file-operation and CSV dialogs share: the program's icon on the
// window, the question icon beside a question, and the OK and Cancel buttons.
#pragma once

class QDialog;
class QDialogButtonBox;
class QLabel;
class QWidget;

// The program's icon as the dialog's large and small icon.
void SetApplicationIcon(QDialog& dialog);
// A label (object name "1048") showing the system's question icon.
QLabel* MakeQuestionIcon(QWidget& parent);
// "OK" and "キャンセル", connected to the dialog's accept() and reject().
QDialogButtonBox* MakeOkCancelButtons(QDialog& dialog);
