// drag_source X Y W H FILE...: a plain window of one colour at the given
// place that starts a copy drag of the files' addresses when the left
// button is pressed on it and moved, as a file manager's drag does. Each
// drag's result goes to stdout ("drag copy" / "drag none").
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

class DragSource final : public QWidget {
  public:
    explicit DragSource(QList<QUrl> urls) : urls_(std::move(urls)) {
        setWindowTitle(QStringLiteral("拖拽源"));
        setWindowFlag(Qt::FramelessWindowHint);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), QColor(0x30, 0x70, 0xc0));
    }
    void mousePressEvent(QMouseEvent* event) override {
        pressed_at_ = event->position().toPoint();
        pressed_ = event->button() == Qt::LeftButton;
    }
    void mouseReleaseEvent(QMouseEvent*) override { pressed_ = false; }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!pressed_ || (event->position().toPoint() - pressed_at_).manhattanLength() <
                             QApplication::startDragDistance()) {
            return;
        }
        pressed_ = false;
        auto* data = new QMimeData();
        data->setUrls(urls_);
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        const Qt::DropAction done = drag->exec(Qt::CopyAction);
        std::printf("drag %s\n", done == Qt::CopyAction ? "copy" : "none");
        std::fflush(stdout);
    }

  private:
    QList<QUrl> urls_;
    QPoint pressed_at_;
    bool pressed_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 6) {
        std::fprintf(stderr, "usage: drag_source X Y W H FILE...\n");
        return 2;
    }
    QList<QUrl> urls;
    for (qsizetype i = 5; i < args.size(); ++i) {
        urls.append(QUrl::fromLocalFile(args[i]));
    }
    DragSource window(urls);
    window.setGeometry(args[1].toInt(), args[2].toInt(), args[3].toInt(), args[4].toInt());
    window.show();
    return QApplication::exec();
}
