/*
 * Makes the desktop open .qz files with this program, using two files in the user's data folder: a
 * MIME package and a desktop entry. RegisterFileAssociation quotes the command line before it
 * touches the disk, then writes both files, rebuilds the desktop's databases from them and sets
 * the default. UnregisterFileAssociation removes the files, rebuilds and edits the default out of
 * mimeapps.list. Failed tools and file operations append a message to `output`, and the bool
 * results carry the failure up.
 */
#include "platform/FileAssociation.h"

#include "shared/TextConvert.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStringList>

#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

// Generous: the databases of a full desktop take a few seconds to rebuild.
constexpr int kToolTimeoutMs = 60000;

// The type named here must stay equal to kQuazelMimeType, which the desktop entry and the xdg-mime
// calls use.
constexpr std::string_view kMimeXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
    "  <mime-type type=\"application/x-quazel\">\n"
    "    <comment>Quazel management file</comment>\n"
    "    <comment xml:lang=\"ja\">Quazel管理ファイル</comment>\n"
    "    <sub-class-of type=\"application/vnd.sqlite3\"/>\n"
    "    <glob pattern=\"*.qz\"/>\n"
    "  </mime-type>\n"
    "</mime-info>\n";

std::string EnvFolder(const char* name, const char* fallbackBelowHome)
{
    const char* value = std::getenv(name);
    // An unset, empty or relative value falls through to the home folder: with HOME=/home/u and no
    // XDG_DATA_HOME, DataHome gives "/home/u/.local/share".
    if (value != nullptr && value[0] == '/')
        return value;
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/" + fallbackBelowHome;
}

std::string DataHome()
{
    return EnvFolder("XDG_DATA_HOME", ".local/share");
}

std::string ConfigHome()
{
    return EnvFolder("XDG_CONFIG_HOME", ".config");
}

std::string MimeFolder()
{
    return DataHome() + "/mime";
}

std::string MimePackagePath()
{
    return MimeFolder() + "/packages/quazel.xml";
}

std::string ApplicationsFolder()
{
    return DataHome() + "/applications";
}

std::string DesktopEntryPath()
{
    return ApplicationsFolder() + "/" + kQuazelDesktopEntry;
}

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// Runs a tool with its arguments (never through a shell) and waits for it. True
// when it ran and ended with 0; what it printed is added to `output` either way.
bool RunTool(const char* tool, const QStringList& arguments, std::string& output, std::string* printed = nullptr)
{
    QProcess process;
    // Standard error is merged into the output, so a failing tool's complaint ends up in the text
    // read below.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QString::fromUtf8(tool), arguments);
    if (!process.waitForStarted(kToolTimeoutMs)) {
        output += std::string(tool) + ": " + process.errorString().toStdString() + "\n";
        return false;
    }
    if (!process.waitForFinished(kToolTimeoutMs)) {
        process.kill();
        // Collects the killed child before `process` is destroyed.
        process.waitForFinished(kToolTimeoutMs);
        output += std::string(tool) + ": timed out\n";
        return false;
    }
    const std::string text = process.readAll().toStdString();
    if (printed != nullptr)
        *printed = text;
    const bool ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    // Only a failed run adds to `output`; after a success the tool's text reaches the caller
    // through `printed` alone.
    if (!ok) {
        output += std::string(tool) + " (exit " + std::to_string(process.exitCode()) + "): " + text;
        if (!text.empty() && text.back() != '\n')
            output += '\n';
    }
    return ok;
}

bool WriteWholeFile(const std::string& path, std::string_view content, std::string& output)
{
    if (!QDir().mkpath(QFileInfo(Q(path)).absolutePath())) {
        output += "cannot create the folder of " + path + "\n";
        return false;
    }
    // QSaveFile writes to a temporary file and commit() renames it over the target, so a failure
    // leaves the old content whole. That matters for mimeapps.list, which also holds the user's
    // other choices.
    QSaveFile file(Q(path));
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(content.data(), static_cast<qint64>(content.size())) != static_cast<qint64>(content.size()) ||
        !file.commit()) {
        output += path + ": " + file.errorString().toStdString() + "\n";
        return false;
    }
    return true;
}

bool RemoveFile(const std::string& path, std::string& output)
{
    QFile file(Q(path));
    // A file that is already gone counts as removed, so unregistering twice succeeds.
    if (!file.exists() || file.remove())
        return true;
    output += path + ": " + file.errorString().toStdString() + "\n";
    return false;
}

bool RefreshDatabases(std::string& output)
{
    // The tools work on these folders, which may not exist yet when nothing was ever registered.
    QDir().mkpath(Q(MimeFolder() + "/packages"));
    QDir().mkpath(Q(ApplicationsFolder()));
    const bool mime = RunTool("update-mime-database", {Q(MimeFolder())}, output);
    // Run even when the first tool failed, so that one missing tool does not keep the other
    // database stale.
    const bool desktop = RunTool("update-desktop-database", {Q(ApplicationsFolder())}, output);
    return mime && desktop;
}

std::string_view TrimLine(std::string_view line)
{
    return TrimChars(line, " \t\r");
}

// The list of "mimeapps.list" without our entry under the type's key; lines of
// other keys and other entries stay exactly as they were.
std::string WithoutOurDefault(const std::string& text, bool& changed)
{
    std::string result;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const bool lastLine = end == std::string::npos;
        if (lastLine)
            end = text.size();
        const std::string_view line(text.data() + start, end - start);
        const std::size_t equals = line.find('=');
        bool keep = true;
        std::string rewritten;
        // Lines without "=", such as section headers, never match and pass through unchanged.
        // Sections are not told apart, so the type's line is edited wherever it occurs.
        if (equals != std::string_view::npos && TrimLine(line.substr(0, equals)) == kQuazelMimeType) {
            // The value is a list of entries, each ending in ";".
            std::string_view rest = line.substr(equals + 1);
            // Views into `text`, which outlives them. With our entry second,
            // "type=a.desktop;ours;b.desktop" leaves a.desktop and b.desktop here and is rewritten
            // as "type=a.desktop;b.desktop;".
            std::vector<std::string_view> entries;
            bool ours = false;
            while (!rest.empty()) {
                const std::size_t semicolon = rest.find(';');
                const std::string_view entry = TrimLine(rest.substr(0, semicolon));
                if (entry == kQuazelDesktopEntry)
                    ours = true;
                else if (!entry.empty())
                    entries.push_back(entry);
                rest = semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
            }
            if (ours) {
                changed = true;
                if (entries.empty()) {
                    // Ours was the sole entry, so the whole line goes, its newline included,
                    // instead of leaving a key without a value.
                    keep = false;
                } else {
                    rewritten = std::string(line.substr(0, equals + 1));
                    for (std::string_view entry : entries)
                        rewritten.append(entry).append(";");
                }
            }
        }
        if (keep) {
            // An empty `rewritten` means the line was not ours to edit and is copied byte for
            // byte.
            result += rewritten.empty() ? std::string(line) : rewritten;
            if (!lastLine)
                result += '\n';
        }
        // After a last line without a newline this lies past the end, which stops the loop.
        start = end + 1;
    }
    return result;
}

bool DropOurDefault(std::string& output)
{
    const std::string path = ConfigHome() + "/mimeapps.list";
    QFile file(Q(path));
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        output += path + ": " + file.errorString().toStdString() + "\n";
        return false;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    bool changed = false;
    const std::string text = WithoutOurDefault(bytes.toStdString(), changed);
    // The file is left untouched when our entry was not in it.
    return !changed || WriteWholeFile(path, text, output);
}

// One of these characters anywhere makes QuoteDesktopExecArgument put the whole word in double
// quotes.
bool IsReservedInExec(char c)
{
    return std::string_view(" \t\n\"'\\><~|&;$*?#`()").find(c) != std::string_view::npos;
}

}  // namespace

std::string QuoteDesktopExecArgument(const std::string& argument)
{
    if (!IsValidUtf8(argument))
        return {};
    // An empty argument becomes a pair of quotes, so an empty result always means that the
    // argument was refused.
    bool quote = argument.empty();
    for (const char c : argument) {
        // A control character cannot be carried by quoting; a newline would end the Exec line and
        // begin another key.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return {};
        if (IsReservedInExec(c))
            quote = true;
    }
    std::string word;
    if (quote)
        word += '"';
    for (const char c : argument) {
        // Inside double quotes these four need a backslash; outside quotes none of them can occur,
        // because each one forces quoting.
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\'))
            word += '\\';
        word += c;
        // A single "%" would start a field code such as %f, so a literal one is doubled, quoted or
        // not.
        if (c == '%')
            word += '%';
    }
    if (quote)
        word += '"';
    // The value is a string first: each backslash is written twice.
    std::string escaped;
    // The path /opt/my $app is "/opt/my \$app" in `word`, quotes included, and "/opt/my \\$app"
    // after this loop. A backslash in the argument itself ends up as four.
    for (const char c : word) {
        escaped += c;
        if (c == '\\')
            escaped += '\\';
    }
    return escaped;
}

bool RegisterFileAssociation(const std::string& program, const std::string& programHome, std::string& output)
{
    std::string exec;
    if (!programHome.empty()) {
        // The assignment is quoted as one word, so a folder with a space still reaches env as a
        // single argument.
        const std::string home = QuoteDesktopExecArgument("QUAZEL_HOME=" + programHome);
        if (home.empty()) {
            output += "the program folder cannot be written into a desktop entry: " + programHome + "\n";
            return false;
        }
        exec = "env " + home + " ";
    }
    const std::string programWord = QuoteDesktopExecArgument(program);
    if (programWord.empty() || program.front() != '/') {
        output += "the program path cannot be written into a desktop entry: " + program + "\n";
        return false;
    }
    // Added after quoting, which would have turned it into a literal "%%f". The launcher replaces
    // it with the file being opened.
    exec += programWord + " %f";

    const std::string entry = "[Desktop Entry]\n"
                              "Type=Application\n"
                              "Name=Quazel\n"
                              "Comment=Quazel management file\n"
                              "Comment[ja]=Quazel管理ファイル\n"
                              "Exec=" + exec + "\n"
                              "MimeType=" + std::string(kQuazelMimeType) + ";\n"
                              "Terminal=false\n";
    // Both files must be in place before the databases are rebuilt from them, and the default is
    // set last. A later failure leaves the written files behind; UnregisterFileAssociation removes
    // them.
    if (!WriteWholeFile(MimePackagePath(), kMimeXml, output) || !WriteWholeFile(DesktopEntryPath(), entry, output))
        return false;
    if (!RefreshDatabases(output))
        return false;
    return RunTool("xdg-mime", {"default", kQuazelDesktopEntry, kQuazelMimeType}, output);
}

bool IsFileAssociated()
{
    // Without our desktop entry the answer is no, whatever default is still recorded, and no
    // process needs to be started.
    if (!QFile::exists(Q(DesktopEntryPath())))
        return false;
    std::string output;
    std::string printed;
    if (!RunTool("xdg-mime", {"query", "default", kQuazelMimeType}, output, &printed))
        return false;
    // The tool ends its answer with a newline, which would spoil the comparison.
    return TrimChars(printed) == kQuazelDesktopEntry;
}

bool UnregisterFileAssociation(std::string& output)
{
    bool ok = RemoveFile(DesktopEntryPath(), output);
    // The call stands before "&& ok" here and below, so that every cleanup step runs even after an
    // earlier one failed.
    ok = RemoveFile(MimePackagePath(), output) && ok;
    ok = RefreshDatabases(output) && ok;
    return DropOurDefault(output) && ok;
}
