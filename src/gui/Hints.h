#pragma once

#include <QObject>
#include <QPointer>
#include <QProxyStyle>
#include <QRect>
#include <QString>

class QWidget;

// The program's hints: they come up a quarter of a second after the mouse rests and go after eight
// seconds, whatever their length (Qt's own would stay ten seconds and more).
namespace lunavel::gui {

inline constexpr int kHintShowMilliseconds = 250;
inline constexpr int kHintHideMilliseconds = 8000;

// The delay before a hint shows, for the whole program.
class HintStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override;
};

// What a hint over `target` at `pos` (in the target's coordinates) shows: the text, the widget it
// belongs to and the area it stays up over (empty: the widget). A cell or header section of an
// item view gives its model's hint; any other widget its own. `widget` null: nothing of ours,
// left to Qt (which asks the parent).
struct Hint {
    QString text;
    QPointer<QWidget> widget;
    QRect area;
};
Hint HintAt(QObject* target, const QPoint& pos);

// Installed on the application: shows every hint of HintAt for kHintHideMilliseconds.
class HintDuration : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace lunavel::gui
