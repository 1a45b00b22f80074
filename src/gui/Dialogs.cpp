/*
 * Routes every message box, file dialog and print dialog through static wrappers, and sets up
 * Japanese texts for Qt's own dialogs. Each wrapper first uses an answer given in advance and
 * shows the real Qt window only when none is waiting. The pending answers and the record of the
 * last request live in function-local statics, shared by all callers for the life of the program.
 * Each wrapper records its arguments before deciding, so the last* getters describe a request
 * whether it was shown or answered in advance. Message boxes take answers from a queue; file and
 * print dialogs each take one pending value.
 */
#include "gui/Dialogs.h"

#include <cstring>
#include <deque>
#include <optional>
#include <utility>

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QPrintDialog>
#include <QPrinter>
#include <QStringList>
#include <QTranslator>

#include "core/text/strings.h"

namespace lunavel::gui {

QString BoxText(std::string_view text) {
    return QString::fromStdString(lunavel::CrLfToLf(text));
}

namespace {

// The few texts of Qt's own dialogs that Qt's Japanese catalogue leaves in English. Asked before
// that catalogue (installed after it); every other text falls through to it.
class LeftoverTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;

    // Matches by exact C-string comparison of both context and source text. The disambiguation and
    // plural count are ignored. An empty QString tells Qt this translator has no text, so the
    // lookup goes on to the translators installed before it.
    QString translate(const char* context, const char* sourceText, const char* /*disambiguation*/,
                      int /*n*/) const override {
        static const struct {
            const char* context;
            const char* source;
            const char* japanese;
        } kLeftovers[] = {
            {"QAbstractFileIconProvider", "Folder", "フォルダ"},
            {"QAbstractFileIconProvider", "%1 File", "%1 ファイル"},
            {"QAbstractFileIconProvider", "File", "ファイル"},
            {"QPrintSettingsOutput", "Pages", "ページ指定"},
            {"QPrintSettingsOutput", "Current Page", "現在のページ"},
            {"QPrintSettingsOutput", "Selection", "選択範囲"},
        };
        // Qt can ask with a null context or text; strcmp on null would be undefined, so those get
        // no translation.
        if (context == nullptr || sourceText == nullptr) return {};
        // Linear scan over the six entries; the first entry whose context and source both match
        // wins.
        for (const auto& leftover : kLeftovers) {
            if (std::strcmp(context, leftover.context) == 0 && std::strcmp(sourceText, leftover.source) == 0)
                return QString::fromUtf8(leftover.japanese);
        }
        return {};
    }

    // The default QTranslator::isEmpty reports true when no catalogue was loaded, which is always
    // the case here. Reporting false keeps this translator counted as holding texts.
    bool isEmpty() const override { return false; }
};

}  // namespace

// Returns true as soon as one catalogue name loads and installs. The leftover translator is
// installed only in that case, so it never stands without Qt's catalogue behind it.
bool LoadQtTranslations(QCoreApplication& app) {
    // The program speaks Japanese whatever the system's locale: file types and dates in Qt's
    // dialogs follow the default locale.
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Parented to the application so it lives as long as the application. When no name loads it is
    // deleted below instead.
    auto* translator = new QTranslator(&app);
    // "qt_ja" gathers the Qt modules' catalogues; "qtbase_ja" alone where it is the only one.
    for (const char* name : {"qt_ja", "qtbase_ja"}) {
        // Tries "qt_ja" first and falls back to "qtbase_ja"; the same translator object is reused
        // for the second attempt.
        if (translator->load(QString::fromLatin1(name), folder) &&
            QCoreApplication::installTranslator(translator)) {
            // Installed second, so Qt asks it first; any text it leaves empty falls through to the
            // catalogue.
            QCoreApplication::installTranslator(new LeftoverTranslator(&app));
            return true;
        }
    }
    delete translator;
    return false;
}

namespace {

// Answers given in advance, for the next boxes in turn.
std::deque<QMessageBox::StandardButton>& NextAnswers() {
    // FIFO queue: each box asked for pops one answer from the front until the queue is empty.
    static std::deque<QMessageBox::StandardButton> answers;
    return answers;
}

// Record of the most recent box request, overwritten on every call to ask.
struct LastBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

LastBox& LastMessage() {
    static LastBox last;
    return last;
}

// At most one pending file-dialog answer; it is consumed by whichever file dialog is asked for
// next.
std::optional<QString>& NextFileName() {
    static std::optional<QString> name;
    return name;
}

struct LastFileDialog {
    QString caption;
    QString proposed;
    QString filter;
    QFileDialog::Options options;
};

LastFileDialog& LastDialog() {
    static LastFileDialog last;
    return last;
}

// Records the request, then hands out and clears the pending name. nullopt means no answer is
// waiting and the caller must show the real dialog. An empty string is returned as is, and callers
// treat it as cancel.
std::optional<QString> TakeNextFileName(const QString& caption, const QString& proposed,
                                        const QString& filter, QFileDialog::Options options = {}) {
    LastDialog() = {caption, proposed, filter, options};
    std::optional<QString> name = NextFileName();
    NextFileName().reset();
    return name;
}

std::optional<QString>& NextOutputFile() {
    static std::optional<QString> path;
    return path;
}

// Counts every print request, including those answered in advance.
int& PrintDialogsAsked() {
    static int count = 0;
    return count;
}

}  // namespace

// Records the request before looking at the queue, so lastText and the other getters also see
// boxes answered in advance. A queued answer is returned even if it is not among `buttons`.
QMessageBox::StandardButton MessageBoxes::ask(QMessageBox::Icon icon, QWidget* parent, const QString& title,
                                              const QString& text, QMessageBox::StandardButtons buttons,
                                              QMessageBox::StandardButton defaultButton) {
    LastMessage() = {title, text, icon, defaultButton};
    if (!NextAnswers().empty()) {
        const QMessageBox::StandardButton answer = NextAnswers().front();
        NextAnswers().pop_front();
        return answer;
    }
    // A modal box is shown only when no answer is queued; exec returns the standard button that
    // was clicked.
    QMessageBox box(icon, title, text, buttons, parent);
    // NoButton leaves the default choice to QMessageBox.
    if (defaultButton != QMessageBox::NoButton) box.setDefaultButton(defaultButton);
    const int result = box.exec();
    return static_cast<QMessageBox::StandardButton>(result);
}

QMessageBox::StandardButton MessageBoxes::information(QWidget* parent, const QString& title,
                                                      const QString& text,
                                                      QMessageBox::StandardButtons buttons,
                                                      QMessageBox::StandardButton defaultButton) {
    return ask(QMessageBox::Information, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton MessageBoxes::warning(QWidget* parent, const QString& title, const QString& text,
                                                  QMessageBox::StandardButtons buttons,
                                                  QMessageBox::StandardButton defaultButton) {
    return ask(QMessageBox::Warning, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton MessageBoxes::critical(QWidget* parent, const QString& title, const QString& text,
                                                   QMessageBox::StandardButtons buttons,
                                                   QMessageBox::StandardButton defaultButton) {
    return ask(QMessageBox::Critical, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton MessageBoxes::question(QWidget* parent, const QString& title, const QString& text,
                                                   QMessageBox::StandardButtons buttons,
                                                   QMessageBox::StandardButton defaultButton) {
    return ask(QMessageBox::Question, parent, title, text, buttons, defaultButton);
}

void MessageBoxes::setNextAnswer(QMessageBox::StandardButton answer) {
    // Replaces the whole queue with this one answer, dropping any that were still unused.
    NextAnswers() = {answer};
}

void MessageBoxes::setNextAnswers(std::initializer_list<QMessageBox::StandardButton> answers) {
    // Replaces the queue; for example {Yes, No} makes the next box return Yes and the one after it
    // return No.
    NextAnswers().assign(answers);
}

int MessageBoxes::pendingAnswers() {
    return static_cast<int>(NextAnswers().size());
}

QString MessageBoxes::lastText() {
    return LastMessage().text;
}

QString MessageBoxes::lastTitle() {
    return LastMessage().title;
}

QMessageBox::Icon MessageBoxes::lastIcon() {
    return LastMessage().icon;
}

QMessageBox::StandardButton MessageBoxes::lastDefaultButton() {
    return LastMessage().defaultButton;
}

QString FileDialogs::getOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                     const QString& filter) {
    // A pending name, even an empty one, is returned without showing the dialog.
    if (const std::optional<QString> name = TakeNextFileName(caption, dir, filter)) return *name;
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString FileDialogs::getSaveFileName(QWidget* parent, const QString& caption, const QString& fileName,
                                     const QString& filter, const QString& defaultSuffix,
                                     QFileDialog::Options options) {
    // Example: pending "result" with defaultSuffix "txt" becomes "result.txt". "a.csv" keeps its
    // suffix, and an empty name stays empty so it still reads as cancel.
    if (std::optional<QString> name = TakeNextFileName(caption, fileName, filter, options)) {
        // Same as the dialog: a chosen name without a suffix gets the default one.
        if (!name->isEmpty() && !defaultSuffix.isEmpty() && QFileInfo(*name).suffix().isEmpty())
            *name += QLatin1Char('.') + defaultSuffix;
        return *name;
    }
    // A QFileDialog object is built rather than the static helper, so that the default suffix can
    // be set. The proposed name goes through selectFile, with no starting directory.
    QFileDialog dialog(parent, caption, QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(defaultSuffix);
    // The caller's options are added to the dialog's own, not put in their place.
    dialog.setOptions(dialog.options() | options);
    dialog.selectFile(fileName);
    if (dialog.exec() != QDialog::Accepted) return {};
    const QStringList files = dialog.selectedFiles();
    // Empty on cancel, or when the accepted dialog selected nothing.
    return files.isEmpty() ? QString() : files.first();
}

QString FileDialogs::getExistingDirectory(QWidget* parent, const QString& caption, const QString& dir) {
    if (const std::optional<QString> name = TakeNextFileName(caption, dir, QString())) return *name;
    return QFileDialog::getExistingDirectory(parent, caption, dir);
}

void FileDialogs::setNextFileName(const QString& fileName) {
    NextFileName() = fileName;
}

QString FileDialogs::lastCaption() {
    return LastDialog().caption;
}

QString FileDialogs::lastProposed() {
    return LastDialog().proposed;
}

QString FileDialogs::lastFilter() {
    return LastDialog().filter;
}

QFileDialog::Options FileDialogs::lastOptions() {
    return LastDialog().options;
}

// Walks the parts two at a time as description and patterns. Example: "Text|*.txt;*.log" becomes
// "Text (*.txt *.log)", and "A|*.a|B|*.b" becomes "A (*.a);;B (*.b)".
QString FileDialogs::qtFilter(const QString& barFilter) {
    const QStringList parts = barFilter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        const QString description = parts[i].trimmed();
        // A trailing description with no pattern part, or an empty pattern part, gets "*".
        QString patterns = i + 1 < parts.size() ? parts[i + 1].trimmed() : QString();
        if (patterns.isEmpty()) patterns = QStringLiteral("*");
        // Qt separates patterns with spaces; empty pieces from doubled or trailing ';' are
        // dropped.
        const QString spaced = patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts).join(QLatin1Char(' '));
        // Qt takes the patterns from the last brackets of a filter, so one pair is enough.
        QString head = description;
        bool bracketed = false;
        // The description may end with the patterns in either form. "Logs(*.txt;*.log)" with
        // "*.txt;*.log" matches the raw form; its bracket is rebuilt in the spaced form as
        // "Logs(*.txt *.log)".
        for (const QString& form : {patterns, spaced}) {
            const QString tail = QLatin1Char('(') + form + QLatin1Char(')');
            if (description.endsWith(tail)) {
                head = description.chopped(tail.size());
                bracketed = true;
                break;
            }
        }
        // Bracketed descriptions keep their own spacing before the bracket. An empty description
        // yields the patterns alone, and any other gets " (patterns)" appended.
        if (bracketed)
            filters << head + QLatin1Char('(') + spaced + QLatin1Char(')');
        else if (description.isEmpty())
            filters << spaced;
        else
            filters << description + QStringLiteral(" (") + spaced + QLatin1Char(')');
    }
    return filters.join(QStringLiteral(";;"));
}

bool PrintDialogs::exec(QPrinter& printer, QWidget* parent) {
    ++PrintDialogsAsked();
    // std::exchange takes the pending path and clears it in one step, so it answers one dialog
    // only.
    if (const std::optional<QString> path = std::exchange(NextOutputFile(), std::nullopt)) {
        // An empty pending path stands for cancel, so the printer is left untouched.
        if (path->isEmpty()) return false;
        // A pending path turns the printer into a PDF writer to that file and reports it as
        // accepted.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(*path);
        return true;
    }
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

void PrintDialogs::setNextOutputFile(const QString& pdfPath) {
    NextOutputFile() = pdfPath;
}

int PrintDialogs::asked() {
    return PrintDialogsAsked();
}

}  // namespace lunavel::gui
