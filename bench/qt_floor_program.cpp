// The floor of the program's start and memory: the least a Qt Widgets program of the same kind does
// to show its first picture. A main window of the program's size with a ten-button toolbar over an
// 18 × 16 table of Japanese text, painted once into the file named by the argument, then the end.
// bench_gui_start measures it exactly as it measures `lunavel --screenshot`.
#include <QApplication>
#include <QHeaderView>
#include <QMainWindow>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>

#include <array>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 2) return 2;

    QMainWindow window;
    auto* toolbar = window.addToolBar(QStringLiteral("ツール"));
    toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    constexpr std::array<const char*, 10> kButtons{"ダウンロード", "開く",       "レース選択", "前へ",
                                                   "次へ",         "展開マップ", "人気入力",   "出力",
                                                   "ツール",       "ヘルプ"};
    for (const char* caption : kButtons)
        toolbar->addAction(QString::fromUtf8(caption));

    // Words of a race card: names, jockeys, places and marks, a different text in every cell.
    constexpr std::array<const char*, 16> kWords{
        "フィスアーク", "ユノボパレス", "東京",       "未勝利",     "逃げ",   "差し",   "先行", "追込",
        "延長",         "短縮",         "深町　光希", "新美　慎吾", "牡３歳", "牝３歳", "良",   "芝１６００"};
    auto* table = new QTableWidget(18, 16, &window);
    for (int row = 0; row < 18; ++row) {
        for (int column = 0; column < 16; ++column) {
            const QString word = QString::fromUtf8(kWords[static_cast<std::size_t>((row + column) % 16)]);
            table->setItem(row, column, new QTableWidgetItem(QStringLiteral("%1%2").arg(word).arg(row + 1)));
        }
    }
    table->horizontalHeader()->setDefaultSectionSize(90);
    window.setCentralWidget(table);
    // The size the program's window takes for a race of 16 runners on the offscreen platform.
    window.resize(796, 748);
    window.show();

    QTimer::singleShot(0, &window,
                       [&window, &args] { QCoreApplication::exit(window.grab().save(args[1]) ? 0 : 1); });
    return app.exec();
}
