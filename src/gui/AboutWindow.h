#pragma once

#include <QImage>
#include <QRegion>
#include <QWidget>

class QLabel;
class QTimer;

// The about window and start-up splash: a borderless window cut to the shape of its picture, with
// the version and the maker on it.
class AboutWindow : public QWidget {
    Q_OBJECT

public:
    explicit AboutWindow(QWidget* parent = nullptr);

    // Shown opaque at start-up; goes away by itself when it loses activation or is clicked.
    static AboutWindow* ShowSplash();
    // Modal, fading in from fully transparent; a click closes it, losing activation discards it.
    static void ShowAbout(QWidget* parent);

    // The picture, 421 × 164, transparent outside its plate.
    static QImage Picture();
    // The picture's opaque pixels as a region; empty when every pixel is transparent.
    static QRegion PictureRegion(const QImage& picture);
    // One fade step: below 235 the alpha grows by 20, otherwise it is 255 and the fade is over.
    static int NextFadeAlpha(int alpha);

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    // One step of the fade-in, on the timer.
    void StepFade();
    void StartFade();

    QImage picture_;
    QLabel* versionLabel_ = nullptr;
    QLabel* makerLabel_ = nullptr;
    QTimer* fadeTimer_ = nullptr;
    int alpha_ = 255;
};
