#pragma once

#include <QRectF>
#include <QWidget>

#include "core/results/backtest.h"

class QPainter;

namespace lunavel::gui {

// The two pictures of the backtest, drawn from the core's layout (core/results_view/backtest_chart.h):
// win and top-3 rates per group with their intervals, and the cumulative return of the traced group
// over the race days with its 100% line and its drawdown shaded below. With nothing to draw, the
// picture says so in words.
enum class BacktestPicture { Rates, Return };

// `message`, when not empty, is drawn in place of the picture (no days, a refused database).
void PaintBacktestPicture(QPainter& painter, const QRectF& target, BacktestPicture picture,
                          const lunavel::BacktestResult& result, const QString& message = {});

// One picture on screen; it follows its widget's size.
class BacktestChart : public QWidget {
    Q_OBJECT
public:
    BacktestChart(BacktestPicture picture, QWidget* parent = nullptr);
    // The result to draw (the window's, which outlives the picture), or a message in its place.
    void SetResult(const lunavel::BacktestResult* result, const QString& message = {});
    QString MessageShown() const { return message_; }
    BacktestPicture Picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BacktestPicture picture_;
    const lunavel::BacktestResult* result_ = nullptr;
    QString message_;
};

}  // namespace lunavel::gui
