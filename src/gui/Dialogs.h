#pragma once

#include <initializer_list>
#include <string_view>

#include <QFileDialog>
#include <QMessageBox>
#include <QString>

class QCoreApplication;
class QPrinter;
class QWidget;

// Every message box and file dialog of the program goes through these wrappers, so a test can
// answer the next one in advance instead of a window waiting for a click.
namespace lunavel::gui {

// Installs Qt's own Japanese texts (standard buttons, file dialogs, their questions) from Qt's
// translations folder; false when they are not installed there.
bool LoadQtTranslations(QCoreApplication& app);

// A message as the core writes it (lines ending in CR LF) as a message box's text (lines ending in LF).
QString BoxText(std::string_view text);

class MessageBoxes {
public:
    static QMessageBox::StandardButton information(
        QWidget* parent, const QString& title, const QString& text,
        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static QMessageBox::StandardButton warning(
        QWidget* parent, const QString& title, const QString& text,
        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static QMessageBox::StandardButton critical(
        QWidget* parent, const QString& title, const QString& text,
        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static QMessageBox::StandardButton question(
        QWidget* parent, const QString& title, const QString& text,
        QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

    // The next box returns `answer` at once without showing; later boxes show again.
    static void setNextAnswer(QMessageBox::StandardButton answer);
    // The next boxes return these answers in turn without showing; replaces answers not yet used.
    static void setNextAnswers(std::initializer_list<QMessageBox::StandardButton> answers);
    // How many answers given in advance are still unused.
    static int pendingAnswers();
    // Text and title of the last box asked for (shown or answered in advance).
    static QString lastText();
    static QString lastTitle();
    // The icon of the last box asked for; NoIcon before the first.
    static QMessageBox::Icon lastIcon();
    // The default button the last box was asked with; NoButton when it left the choice to Qt.
    static QMessageBox::StandardButton lastDefaultButton();

private:
    static QMessageBox::StandardButton ask(QMessageBox::Icon icon, QWidget* parent, const QString& title,
                                           const QString& text, QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton defaultButton);
};

class FileDialogs {
public:
    // Empty result: the user cancelled.
    static QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                   const QString& filter);
    // `fileName` is the proposed name (or path); `defaultSuffix` ("txt", no dot) is added to a chosen
    // name that has no suffix. `options` go to the dialog (DontConfirmOverwrite where the caller asks
    // about an existing file itself).
    static QString getSaveFileName(QWidget* parent, const QString& caption, const QString& fileName,
                                   const QString& filter, const QString& defaultSuffix,
                                   QFileDialog::Options options = {});
    static QString getExistingDirectory(QWidget* parent, const QString& caption, const QString& dir);

    // The next dialog returns `fileName` at once without showing; an empty string means cancel.
    static void setNextFileName(const QString& fileName);
    // What the last dialog was asked with: caption, proposed name or folder, filter.
    static QString lastCaption();
    static QString lastProposed();
    static QString lastFilter();
    // The options the last save dialog was asked with.
    static QFileDialog::Options lastOptions();

    // A filter written as "description|patterns|description|patterns" (patterns separated by ';') in
    // Qt's form "description (patterns);;…". A description that already ends with its patterns in
    // brackets is kept as it is: "テキストファイル(*.txt)|*.txt" → "テキストファイル(*.txt)".
    static QString qtFilter(const QString& barFilter);
};

class PrintDialogs {
public:
    // The print dialog for `printer` (a printer, or a PDF file); false when the user cancelled.
    static bool exec(QPrinter& printer, QWidget* parent);
    // The next dialog is answered at once: printed to this PDF file, or cancelled for an empty name.
    static void setNextOutputFile(const QString& pdfPath);
    // How many dialogs were asked for since the program started.
    static int asked();
};

}  // namespace lunavel::gui
