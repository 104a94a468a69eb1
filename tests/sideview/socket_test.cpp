// The message socket for real: sideview-send and the viewer program talking to a dialog in this
// process, the socket's privacy, a second viewer, stale sockets and foreign users.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "image_panel.h"
#include "message_builder.h"
#include "sideview_client.h"
#include "sideview_dialog.h"
#include "socket_location.h"
#include "socket_server.h"

using namespace sideview;

namespace {

// Children and a forked peer talk over a real Unix socket to a dialog and server living in this
// process. For each test, init makes a fresh private runtime folder, three pictures, a shown
// dialog and a listening server, and cleanup takes them down in reverse dependency order. Programs
// are started and awaited in loops that keep the event loop turning, because the server shares
// this thread and a blocking wait would leave its peers unanswered. Results are read from exit
// codes, the dialog's panels and the mode and inode of the socket file. The tests that act as
// another user need root and are skipped otherwise.
struct Run {
    // Stays -1 when the program did not start or ran past its deadline, so comparing with 0 or
    // with an expected failure code fails in both cases.
    int exitCode = -1;
    QString errors;
};

// Runs a program to its end while this process's event loop keeps serving the socket.
Run runToEnd(QProcess& process, const QString& program, const QStringList& arguments,
             const QByteArray& input = {}) {
    // The input is only queued by write and goes out as the loop below turns; the write channel
    // closes once it is all written, which gives the program its end of input. waitForFinished
    // would not do here, as it blocks without running the event loop.
    process.start(program, arguments);
    if (!process.waitForStarted(5000)) return {};
    process.write(input);
    process.closeWriteChannel();
    QDeadlineTimer deadline(20000);
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // Still running after 20 seconds: the default result is returned, and the QProcess destructor
    // in the caller kills the program.
    if (process.state() != QProcess::NotRunning) return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
}

// The child inherits XDG_RUNTIME_DIR as init set it, and this process's working folder, which is
// why callers pass full paths made by file().
Run send(const QStringList& arguments, const QByteArray& input = {}) {
    QProcess process;
    return runToEnd(process, QStringLiteral(SIDEVIEW_SEND_PATH), arguments, input);
}

// Waits for a forked child while serving the event loop; its exit status, or -1.
int waitForChild(pid_t child) {
    // Polls with WNOHANG, since a blocking waitpid would stop the event loop the child's peer
    // depends on. After 10 seconds the child is killed and reaped, so no process outlives the
    // test.
    QDeadlineTimer deadline(10000);
    int status = 0;
    while (!deadline.hasExpired()) {
        if (waitpid(child, &status, WNOHANG) == child) {
            // Death by a signal also gives -1, which keeps it apart from the exit codes the
            // children choose themselves.
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return -1;
}

sockaddr_un addressOf(const std::string& path) {
    // The zeroed struct and the copy of at most one byte less than the array keep sun_path
    // terminated.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    return address;
}

// Leaves a socket file behind with nobody listening, as a crashed viewer does.
void makeStaleSocket(const std::string& path) {
    // bind creates the file and close does not remove it, and without listen a connect is refused.
    // The path must be free beforehand, because bind fails on an existing file.
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = addressOf(path);
    QCOMPARE(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    close(fd);
}

// True when the X server has a window with that title (xwininfo is in x11-utils).
bool windowNamed(const QString& title) {
    // xwininfo exits with 0 only if it found the window. If the tool is not installed,
    // waitForFinished fails and the answer is false.
    QProcess xwininfo;
    xwininfo.start("xwininfo", {"-name", title});
    return xwininfo.waitForFinished(5000) && xwininfo.exitStatus() == QProcess::NormalExit &&
           xwininfo.exitCode() == 0;
}

// Serves as both the user and the group id of the forked children.
constexpr uid_t kNobody = 65534;

}  // namespace

// Qt Test calls init and cleanup around each test function, and around each row of a data-driven
// one, so no picture or socket carries over.
class SocketTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void socketIsPrivate();
    void runtimeFolderOpenToOthersIsNotUsed();
    void senderShowsFiles();
    void senderStreamsFrames();
    void ignoredMessagesAreAnsweredToo_data();
    void ignoredMessagesAreAnsweredToo();
    void peerHangingUpMidMessageHarmsNothing();
    void secondServerLeavesTheFirstAlone();
    void secondViewerProgramLeavesTheFirstWorking();
    void staleSocketIsReplaced();
    void nonSocketIsLeftAlone();
    void otherUsersAreRefused();
    void senderRefusesAListenerOfAnotherUser();

private:
    QString file(const QString& name) const { return files_->filePath(name); }
    void expectShown(int panel, const QString& name);

    // server_ is built on *dialog_ and is declared after it, so even without cleanup it would be
    // destroyed first.
    std::unique_ptr<QTemporaryDir> runtime_;
    std::unique_ptr<QTemporaryDir> files_;
    std::unique_ptr<SideviewDialog> dialog_;
    std::unique_ptr<SocketServer> server_;
    std::string path_;
};

void SocketTest::init() {
    runtime_ = std::make_unique<QTemporaryDir>();
    files_ = std::make_unique<QTemporaryDir>();
    QVERIFY(runtime_->isValid() && files_->isValid());
    // The folder has to be closed to others, or defaultSocketPath turns to its fallback under
    // /tmp, as runtimeFolderOpenToOthersIsNotUsed shows.
    QVERIFY(QFile::setPermissions(runtime_->path(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", runtime_->path().toUtf8());
    for (const char* name : {"a.png", "b.png", "c.png"}) {
        // Widths are 16, 24 and 32 for a, b and c.
        QImage image(16 + 8 * int(name[0] - 'a'), 16, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QVERIFY(image.save(file(name)));
    }
    dialog_ = std::make_unique<SideviewDialog>(0);
    dialog_->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog_.get()));
    server_ = std::make_unique<SocketServer>(*dialog_);
    path_ = defaultSocketPath();
    // Makes sure the tests work in the temporary folder and not on the socket of a viewer this
    // user may be running.
    QCOMPARE(QString::fromStdString(path_), runtime_->filePath("sideview.sock"));
    std::string error;
    QCOMPARE(server_->listen(path_, &error), SocketServer::ListenResult::Listening);
}

void SocketTest::cleanup() {
    // The server goes before the dialog it was built on, and the folders go last because the
    // socket file lies in one of them.
    server_.reset();
    dialog_.reset();
    runtime_.reset();
    files_.reset();
}

void SocketTest::expectShown(int panel, const QString& name) {
    // Files are checked by full path, and the picture must be there too, as a path alone does not
    // prove the file was loaded. A failure here returns from this helper only; the calling test
    // runs on but is marked as failed.
    QCOMPARE(dialog_->panel(panel)->view().path(), file(name));
    QVERIFY(!dialog_->panel(panel)->view().picture().isNull());
}

void SocketTest::socketIsPrivate() {
    struct stat info {};
    QCOMPARE(lstat(path_.c_str(), &info), 0);
    QVERIFY(S_ISSOCK(info.st_mode));
    // The mask drops the file type bits. Only the owner may read or write, and connecting needs
    // write permission on Linux.
    QCOMPARE(info.st_mode & 0777, 0600u);
    QCOMPARE(info.st_uid, geteuid());
    QCOMPARE(lstat(runtime_->path().toUtf8().constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, 0700u);
}

void SocketTest::runtimeFolderOpenToOthersIsNotUsed() {
    QTemporaryDir open;
    // Mode 0705: the owner keeps full access, and the added read and search rights for others are
    // what disqualifies the folder.
    QVERIFY(QFile::setPermissions(open.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                   QFile::ExeOwner | QFile::ReadOther |
                                                   QFile::ExeOther));
    qputenv("XDG_RUNTIME_DIR", open.path().toUtf8());
    const std::string fallback = "/tmp/sideview-" + std::to_string(geteuid()) + "/sideview.sock";
    QCOMPARE(defaultSocketPath(), fallback);
    // An unset variable must lead to the same fallback. The change does not leak into later tests,
    // since init sets the variable again.
    qunsetenv("XDG_RUNTIME_DIR");
    QCOMPARE(defaultSocketPath(), fallback);
    std::string why;
    QVERIFY(!isPrivateDirectory(open.path().toStdString(), &why));
    QVERIFY(why.find("open to other users") != std::string::npos);
}

void SocketTest::senderShowsFiles() {
    // Relative names are resolved in the sender's folder, not the viewer's.
    QProcess process;
    // The first and third names are relative to this folder. expectShown compares with full paths,
    // so "./c.png" must also have lost its "./". Three pictures do not fit two panels, hence
    // layout 4.
    process.setWorkingDirectory(files_->path());
    const Run run =
        runToEnd(process, QStringLiteral(SIDEVIEW_SEND_PATH), {"a.png", file("b.png"), "./c.png"});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(dialog_->imageLayout(), 4);
    expectShown(0, "a.png");
    expectShown(1, "b.png");
    expectShown(2, "c.png");
}

void SocketTest::senderStreamsFrames() {
    QTest::mouseClick(dialog_->panel(1)->cameraButton(), Qt::LeftButton);
    // Three 4 x 2 frames, top row first as raw video tools write them: the last one has a white
    // top row and a black bottom row.
    QByteArray input;
    // A row is 4 * 3 = 12 bytes, a frame 24, the whole input 72. The first two frames have a dark
    // top row of value 10, so a leftover frame would not pass for the white one.
    for (int frame = 0; frame < 3; ++frame) {
        input += QByteArray(4 * 3, char(frame == 2 ? 255 : 10));
        input += QByteArray(4 * 3, char(0));
    }
    const Run run = send({"--frames", "4", "2"}, input);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(dialog_->frameSize(), (FrameSize{4, 2}));
    const QImage shown = dialog_->panel(1)->view().picture().toImage();
    QCOMPARE(shown.size(), QSize(4, 2));
    QCOMPARE(shown.pixelColor(0, 0), QColor(Qt::white));
    QCOMPARE(shown.pixelColor(3, 1), QColor(Qt::black));
    QVERIFY(dialog_->panel(0)->view().picture().isNull());
    // What the panel paints is the last frame too, not one of those before it.
    const QImage painted = dialog_->panel(1)->grab().toImage();
    // The rectangle counts from the top of the view, so viewRect().top() is added. With two rows
    // in the picture, a quarter of its height lies in the middle of the upper row and three
    // quarters in the middle of the lower one.
    const Rect64 place = dialog_->panel(1)->view().displayedRect();
    const int x = int(place.left + place.width() / 2);
    const int top = dialog_->panel(1)->viewRect().top();
    QCOMPARE(painted.pixelColor(x, top + int(place.top + place.height() / 4)), QColor(Qt::white));
    QCOMPARE(painted.pixelColor(x, top + int(place.top + place.height() * 3 / 4)),
             QColor(Qt::black));

    // Half a frame at the end is reported and dropped.
    const Run partial = send({"--frames", "4", "2"}, QByteArray(30, char(1)));
    // 30 bytes are one whole frame of 24 and 6 bytes of a next one that never completes.
    QCOMPARE(partial.exitCode, 1);
    QVERIFY(partial.errors.contains("inside a frame"));
}

void SocketTest::ignoredMessagesAreAnsweredToo_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("body");
    // The data function runs before init, when files_ does not exist yet, so %1 stands in for the
    // picture path until the test fills it in. The list itself is valid: where it is used, only
    // the kind or the length can be the reason nothing is shown.
    const QByteArray list = "<imagecount>1</imagecount><image>%1</image>";
    QTest::newRow("list_without_imagecount") << 1 << QByteArray("<image>%1</image>");
    QTest::newRow("text_too_long_is_skipped_unread") << 1 << list + QByteArray(5 << 20, ' ');
    QTest::newRow("unknown_kind") << 7 << list;
    QTest::newRow("frame_without_size") << 3 << QByteArray(12, 'x');
    QTest::newRow("empty_body") << 1 << QByteArray();
}

void SocketTest::ignoredMessagesAreAnsweredToo() {
    QFETCH(int, kind);
    QFETCH(QByteArray, body);
    body.replace("%1", file("a.png").toUtf8());
    // Exit code 0 is expected even though the viewer shows nothing, so a sender is not left
    // waiting for a message that was dropped.
    const Run run = send({"--message", QString::number(kind)}, body);
    QCOMPARE(run.exitCode, 0);
    for (int i = 0; i < 4; ++i) QVERIFY(dialog_->panel(i)->view().path().isEmpty());
    QCOMPARE(send({file("b.png")}).exitCode, 0);  // and the viewer still listens
    expectShown(0, "b.png");
}

void SocketTest::peerHangingUpMidMessageHarmsNothing() {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = addressOf(path_);
    QCOMPARE(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    const std::string text = fileListText({file("a.png").toStdString()});
    const auto header = encodeHeader(1, uint32_t(text.size()));
    QCOMPARE(write(fd, header.data(), header.size()), ssize_t(header.size()));
    // The header announces the full text but only half of it follows before the close. The next
    // sender must still be served, and layout 2 with c.png in the first panel shows that the half
    // message changed nothing.
    QCOMPARE(write(fd, text.data(), text.size() / 2), ssize_t(text.size() / 2));
    close(fd);
    QCOMPARE(send({file("c.png")}).exitCode, 0);
    expectShown(0, "c.png");
    QCOMPARE(dialog_->imageLayout(), 2);
}

void SocketTest::secondServerLeavesTheFirstAlone() {
    struct stat before {};
    QCOMPARE(lstat(path_.c_str(), &before), 0);
    {
        // The inner scope ends the second server before the inode is read again, so its destructor
        // is covered as well: an equal inode means the file was neither removed nor replaced.
        SocketServer second(*dialog_);
        QCOMPARE(second.listen(path_), SocketServer::ListenResult::AlreadyServed);
        QVERIFY(!second.isListening());
    }
    struct stat after {};
    QCOMPARE(lstat(path_.c_str(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(send({file("a.png")}).exitCode, 0);
    expectShown(0, "a.png");
}

void SocketTest::secondViewerProgramLeavesTheFirstWorking() {
    struct stat before {};
    QCOMPARE(lstat(path_.c_str(), &before), 0);
    QProcess viewer;
    viewer.start(QStringLiteral(SIDEVIEW_PATH), {"1"});
    QVERIFY(viewer.waitForStarted(5000));
    QByteArray errors;
    // The condition is evaluated again and again, each time appending what has arrived, so a
    // message split over several reads is still found.
    QTRY_VERIFY_WITH_TIMEOUT(
        (errors += viewer.readAllStandardError()).contains("takes no messages"), 10000);
    QCOMPARE(viewer.state(), QProcess::Running);  // it runs on, by hand only
    // Started with the argument 1, its window has the English caption.
    QTRY_VERIFY_WITH_TIMEOUT(windowNamed("Image contrast"), 5000);

    struct stat after {};
    QCOMPARE(lstat(path_.c_str(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(send({file("a.png"), file("b.png")}).exitCode, 0);
    expectShown(1, "b.png");
    // The viewer would run until someone closes it, so it is ended by force and then reaped.
    viewer.kill();
    QVERIFY(viewer.waitForFinished(5000));
}

void SocketTest::staleSocketIsReplaced() {
    // Frees the path, which makeStaleSocket has to bind itself.
    server_.reset();
    makeStaleSocket(path_);
    SocketServer server(*dialog_);
    QCOMPARE(server.listen(path_), SocketServer::ListenResult::Listening);
    struct stat info {};
    QCOMPARE(lstat(path_.c_str(), &info), 0);
    QCOMPARE(info.st_mode & 0777, 0600u);
    QCOMPARE(send({file("c.png")}).exitCode, 0);
    expectShown(0, "c.png");
}

void SocketTest::nonSocketIsLeftAlone() {
    server_.reset();
    QFile other(QString::fromStdString(path_));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write("keep me");
    other.close();
    SocketServer server(*dialog_);
    std::string error;
    QCOMPARE(server.listen(path_, &error), SocketServer::ListenResult::Failed);
    QVERIFY(error.find("not a socket") != std::string::npos);
    // Reopened to read what is on disk: the refused listen must have left the content as it was.
    QVERIFY(other.open(QIODevice::ReadOnly));
    QCOMPARE(other.readAll(), QByteArray("keep me"));
}

void SocketTest::otherUsersAreRefused() {
    if (geteuid() != 0) QSKIP("needs root to act as another user");
    // Open the way to the socket, so only the credential check stands between.
    QCOMPARE(chmod(runtime_->path().toUtf8().constData(), 0711), 0);
    // With 0711 on the folder others can pass through it, and 0666 lets them connect. Texts and
    // address are prepared before the fork, so the child has little more to do than system calls.
    QCOMPARE(chmod(path_.c_str(), 0666), 0);
    const std::string text = fileListText({file("a.png").toStdString()});
    const auto header = encodeHeader(1, uint32_t(text.size()));
    const sockaddr_un address = addressOf(path_);
    pid_t child = fork();
    if (child == 0) {
        // Exit 0: refused (no answer); 1: answered; 2: could not even try.
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
            _exit(2);
        }
        if (write(fd, header.data(), header.size()) < 0) _exit(0);
        if (write(fd, text.data(), text.size()) < 0) _exit(0);
        char answer[4];
        // End of stream and a read error both count as refused. If the server neither answered nor
        // hung up, the child would block here until waitForChild kills it and returns -1. _exit
        // skips the destructors and exit handlers of the copied parent state.
        _exit(read(fd, answer, sizeof(answer)) > 0 ? 1 : 0);
    }
    QCOMPARE(waitForChild(child), 0);
    QVERIFY(dialog_->panel(0)->view().path().isEmpty());
}

void SocketTest::senderRefusesAListenerOfAnotherUser() {
    if (geteuid() != 0) QSKIP("needs root to act as another user");
    QTemporaryDir shared;
    QCOMPARE(chmod(shared.path().toUtf8().constData(), 0777), 0);
    const std::string path = shared.filePath("foreign.sock").toStdString();
    // ready tells the parent that the child is listening; done keeps the child alive until the
    // parent closes its write end.
    int ready[2];
    int done[2];
    QCOMPARE(pipe(ready), 0);
    QCOMPARE(pipe(done), 0);
    const sockaddr_un address = addressOf(path);
    pid_t child = fork();
    if (child == 0) {
        // The child's own copy of the write end must go, or its read on done would never see the
        // end of the stream.
        close(done[1]);
        // The group is changed first, because after setuid the process no longer has the right to
        // do it.
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
            listen(fd, 1) != 0) {
            _exit(2);
        }
        char byte = 1;
        if (write(ready[1], &byte, 1) != 1) _exit(2);
        (void)!read(done[0], &byte, 1);  // until the test is done
        _exit(0);
    }
    // With this copy closed, a child that exits early makes the read below return 0 and fail at
    // once instead of hanging.
    close(ready[1]);
    close(done[0]);
    char byte = 0;
    QCOMPARE(read(ready[0], &byte, 1), ssize_t(1));
    SideviewClient client;
    std::string error;
    // The child never accepts, but a listening socket with room in its backlog lets the system
    // call connect, so the refusal must come from the check of who owns the other end.
    QVERIFY(!client.connect(path, &error));
    QVERIFY(error.find("another user") != std::string::npos);
    close(done[1]);
    close(ready[0]);
    QCOMPARE(waitForChild(child), 0);
}

QTEST_MAIN(SocketTest)
#include "socket_test.moc"
