// halden_host: a small host of libHaldenConfig.so that calls its entry
// points the way Kavo does, for checks and demos against a recorder (nvrsim).
//   halden_host ADDR PORT USER PASSWORD [--lang CODE] [--rect L,T,R,B]
// Prints "init H" (the connect's answer, given before the login's) and
// "show R", then reads commands from standard input:
//   grab FILE         save the host window as a picture, answers "grabbed FILE"
//   message           the message box's text, answers "message TEXT"
//   windows           how many container windows exist, answers "windows N"
//   select TEXT       selects the tree item of that text, answers "selected 0|1"
//   reopen ADDR PORT USER PASSWORD   init and show again without close
//   move N            Halden_MoveWindow(N)
//   close             Halden_CloseDlgByKavo, answers "close R"
//   quit
// The library's log lines come as "log LEVEL TEXT", through the log function
// a host exports (as Kavo does).
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QSocketNotifier>
#include <QTreeWidget>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "haldenconfig/HaldenConfig.h"

extern "C" __attribute__((visibility("default"))) void Kavo_HostLog(int level, const char* line) {
  std::printf("log %d %s\n", level, line);
  std::fflush(stdout);
}

namespace {

// Offers every input event to the library first, as the host's windows do.
class PreTranslateFilter : public QObject {
 public:
  bool eventFilter(QObject* receiver, QEvent* event) override { return DllPreTranslateMessage(receiver, event) != 0; }
};

void Reply(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

HaldenRect ParseRect(const char* text) {
  HaldenRect r{0, 0, 0, 0};
  std::sscanf(text, "%d,%d,%d,%d", &r.left, &r.top, &r.right, &r.bottom);
  return r;
}

int Usage() {
  std::fprintf(stderr, "usage: halden_host ADDR PORT USER PASSWORD [--lang CODE] [--rect L,T,R,B]\n");
  return 2;
}

class Host {
 public:
  Host(QWidget* window, HaldenRect rect) : m_window(window), m_rect(rect) {}

  void Open(const std::string& address, int port, const std::string& user, const std::string& password) {
    long handle = Halden_ConfigInitKavo(address.c_str(), port, user.c_str(), password.c_str());
    Reply("init " + std::to_string(handle));
    Reply("show " + std::to_string(Halden_ShowConfigByKavo(handle, m_window, m_rect)));
  }

  // One command line; false to end.
  bool Run(const std::string& line) {
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    if (verb == "quit") return false;
    if (verb == "grab") {
      std::string file;
      std::getline(in >> std::ws, file);
      QApplication::processEvents();
      Reply((m_window->grab().save(QString::fromStdString(file)) ? "grabbed " : "grab-failed ") + file);
    } else if (verb == "message") {
      auto* text = m_window->findChild<QLabel*>(QStringLiteral("2326"));
      Reply("message " + (text ? text->text().toStdString() : std::string()));
    } else if (verb == "windows") {
      Reply("windows " + std::to_string(m_window->findChildren<QWidget*>(QStringLiteral("2000")).size()));
    } else if (verb == "select") {
      std::string text;
      std::getline(in >> std::ws, text);
      Reply(std::string("selected ") + (Select(QString::fromStdString(text)) ? "1" : "0"));
    } else if (verb == "reopen") {
      std::string address, user, password;
      int port = 0;
      in >> address >> port >> user >> password;
      Open(address, port, user, password);
    } else if (verb == "move") {
      int narrow = 1;
      in >> narrow;
      Reply("move " + std::to_string(Halden_MoveWindow(narrow)));
    } else if (verb == "close") {
      Reply("close " + std::to_string(Halden_CloseDlgByKavo()));
    } else if (!verb.empty()) {
      Reply("unknown " + verb);
    }
    return true;
  }

 private:
  bool Select(const QString& text) {
    auto* tree = m_window->findChild<QTreeWidget*>(QStringLiteral("2016"));
    if (!tree) return false;
    const auto items = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    if (items.isEmpty()) return false;
    tree->setCurrentItem(items.front());
    return true;
  }

  QWidget* m_window;
  HaldenRect m_rect;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) return Usage();
  int language = 0;
  HaldenRect rect{0, 0, 0, 0};
  for (int i = 5; i < argc; ++i) {
    std::string arg = argv[i];
    if (i + 1 >= argc) return Usage();
    if (arg == "--lang") language = std::atoi(argv[++i]);
    else if (arg == "--rect") rect = ParseRect(argv[++i]);
    else return Usage();
  }
  QApplication app(argc, argv);
  QWidget window;
  window.setObjectName(QStringLiteral("host"));
  window.resize(1016, 758);
  window.show();
  PreTranslateFilter filter;
  app.installEventFilter(&filter);

  Halden_LoadLanguage(static_cast<HaldenLanguage_Code>(language));
  Host host(&window, rect);
  host.Open(argv[1], std::atoi(argv[2]), argv[3], argv[4]);

  std::string pending;
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
    char buf[4096];
    ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n <= 0) {
      input.setEnabled(false);
      return;  // no more commands: serve on until a signal ends the host
    }
    pending.append(buf, static_cast<size_t>(n));
    for (size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
      std::string line = pending.substr(0, nl);
      pending.erase(0, nl + 1);
      if (!host.Run(line)) {
        Halden_CloseDlgByKavo();
        app.quit();
        return;
      }
    }
  });
  return app.exec();
}
