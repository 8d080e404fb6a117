// The two settings commands and the file association.
#include "app/shell/QuazelShell.h"

#include "app/frame/MainFrame.h"
#include "app/settings/DlgDBSetting.h"
#include "app/settings/DlgOption.h"
#include "library/document/QuazelApp.h"
#include "library/document/QuazelDoc.h"
#include "platform/FileAssociation.h"
#include "platform/PromptService.h"
#include "shared/StreamOut.h"

#include <QCoreApplication>

#include <cstdlib>

namespace {

// The views read [Option] PreLoad again on this update hint.
constexpr int kHintReadPreLoad = 5;
// The icons of programs 1 to 5 in the program menu.
constexpr unsigned kFirstProgramIcon = 5000;
constexpr unsigned kLastProgramIcon = 5004;

void ReportAssociationFailure(const std::string& output)
{
    g_streamOut.Error("%s", output.c_str());
    ShowErrorMessage("%s", "ファイルの関連付けに失敗しました");
}

}  // namespace

void CQuazelShell::OnOptions()
{
    CQuazelApp& app = theApp();
    OptionValues values = ReadOptionValues(app);
    values.associated = IsFileAssociated();
    CDlgOption dialog(values, m_pFrame.get());
    if (dialog.exec() != QDialog::Accepted)
        return;
    const OptionValues& chosen = dialog.Values();

    if (!WriteOptionValues(app, chosen))
        ShowErrorMessage("%s", "セーブできませんでした");
    if (m_pDoc != nullptr) {
        m_pDoc->m_timeoutSeconds = chosen.timeout;
        m_pDoc->UpdateAllViews(kHintReadPreLoad);
    }
    // Turned off and on again within one opening changes nothing.
    if (chosen.associated != IsFileAssociated()) {
        std::string output;
        if (!UnregisterFileAssociation(output))
            ReportAssociationFailure(output);
        else if (chosen.associated)
            RegisterFileAssociation();
    }
    if (m_pFrame != nullptr) {
        for (unsigned id = kFirstProgramIcon; id <= kLastProgramIcon; ++id)
            m_pFrame->Icons().Remove(id);
    }
}

void CQuazelShell::OnLibrarySettings()
{
    if (!HasLibrary())
        return;
    CQuazelApp& app = theApp();
    // The reads and the writes each hold the database lock; the dialog runs between.
    CDlgDBSetting dialog(ReadLibrarySettings(app, *m_pDoc), m_pFrame.get());
    if (dialog.exec() != QDialog::Accepted)
        return;
    std::string error;
    if (!WriteLibrarySettings(app, *m_pDoc, dialog.Values(), error))
        ShowErrorMessage("%s", error.c_str());
}

void CQuazelShell::RegisterFileAssociation()
{
    const char* home = std::getenv("QUAZEL_HOME");
    std::string output;
    if (!::RegisterFileAssociation(QCoreApplication::applicationFilePath().toStdString(),
                                   home != nullptr ? home : "", output))
        ReportAssociationFailure(output);
}
