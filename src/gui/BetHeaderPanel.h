#pragma once

#include <QWidget>

#include <array>

class QLabel;

namespace lunavel {
struct BetPanel;
}

namespace lunavel::gui {

// One of the pictures kai0 … kai3 (kai: 買い, a bet type): a blue rounded panel with its fixed captions.
class KaiPicture : public QWidget {
    Q_OBJECT
public:
    KaiPicture(int number, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int number_;
};

// The bet header panel above the grid: the pictures kai0 … kai3 and the 19 labels lblKai0 …
// lblKai18 laid over them, shown and hidden as the core's panel state says.
class BetHeaderPanel : public QWidget {
    Q_OBJECT
public:
    explicit BetHeaderPanel(QWidget* parent = nullptr);

    void Show(const BetPanel& panel);

    KaiPicture* Picture(int i) const { return pictures_[static_cast<std::size_t>(i)]; }
    QLabel* Label(int i) const { return labels_[static_cast<std::size_t>(i)]; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    std::array<KaiPicture*, 4> pictures_{};
    std::array<QLabel*, 19> labels_{};
};

}  // namespace lunavel::gui
