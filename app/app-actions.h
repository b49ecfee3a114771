// The main window's commands that no menu offers (About, Help, Screenshot), reachable from other
// programs: actions of the application's GApplication, which owns its well-known name on the
// session bus ("com.brellin.Halvora", "com.brellin.HalvoraFX"), so that, for example,
//   gdbus call --session --dest com.brellin.Halvora --object-path /com/brellin/Halvora
//     --method org.gtk.Actions.Activate screenshot [] {}
// (one command line) takes a screenshot. Actions run on the GLib main loop (the UI thread).
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

typedef struct _GApplication GApplication;

namespace hlv {

class AppActions {
  public:
    using Command = std::function<void()>;
    // Registers the application under `applicationId` with one action per command. Without a
    // session bus, or when another process holds the name, nothing is offered (logged).
    AppActions(const std::string& applicationId, std::vector<std::pair<std::string, Command>> commands);
    ~AppActions();
    AppActions(const AppActions&) = delete;
    AppActions& operator=(const AppActions&) = delete;

    // True when the actions are on the session bus under the application's name.
    bool Offered() const { return mOffered; }

  private:
    std::vector<std::pair<std::string, Command>> mCommands;
    GApplication* mApplication = nullptr;
    bool mOffered = false;
};

} // namespace hlv
