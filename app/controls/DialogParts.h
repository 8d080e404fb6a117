// Pieces the dialogs share: the program's icon on the window, the question icon
// beside a question, the OK and Cancel buttons, and the settings dialogs' layout.
#pragma once

// The captions of the player rows both settings dialogs' grids show.
inline constexpr const char* kPlayerPath = "プレイヤー・パス";
inline constexpr const char* kPlayerParam = "プレイヤー・パラメータ";

class QDialog;
class QDialogButtonBox;
class QLabel;
class QWidget;

// The program's icon as the dialog's large and small icon.
void SetApplicationIcon(QDialog& dialog);
// A label (object name "1048") showing the system's question icon.
QLabel* MakeQuestionIcon(QWidget& parent);
// "OK" (object name "1", the default) and "キャンセル" ("2"), connected to the
// dialog's accept() and reject().
QDialogButtonBox* MakeOkCancelButtons(QDialog& dialog);
// The settings dialogs' layout: the grid grows both ways; the note that changes
// take effect at the next start (object name "1029") and OK and Cancel keep to
// the bottom.
void LayOutSettingsDialog(QDialog& dialog, QWidget& grid);
