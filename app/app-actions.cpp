// AppActions; see app-actions.h.
#include "app/app-actions.h"

#include "core/logger.h"

#include <gio/gio.h>

namespace hlv {

namespace {

void OnActivate(GSimpleAction*, GVariant*, gpointer data) {
    const auto* command = static_cast<const AppActions::Command*>(data);
    if (*command) (*command)();
}

// A session bus to join: the address the session gives, or the bus socket in the runtime folder.
// Without one, GIO would start a bus of its own (dbus-launch) that outlives the program.
bool SessionBusKnown() {
    const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && *address != '\0') return true;
    const char* runtime = g_getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') return false;
    gchar* socket = g_build_filename(runtime, "bus", nullptr);
    const bool present = g_file_test(socket, G_FILE_TEST_EXISTS);
    g_free(socket);
    return present;
}

} // namespace

AppActions::AppActions(const std::string& applicationId, std::vector<std::pair<std::string, Command>> commands)
    : mCommands(std::move(commands)) {
    if (!g_application_id_is_valid(applicationId.c_str())) {
        HLV_LOG("AppActions: '%s' is not an application id; window commands are not offered", applicationId.c_str());
        return;
    }
    if (!SessionBusKnown()) {
        HLV_LOG("AppActions: no session bus; window commands are not offered");
        return;
    }
    // Unique: the name is ours alone. A second copy never gets here (the single-instance lock
    // sends it away first), so the flag only keeps a stranger's process from answering for us.
    mApplication = g_application_new(applicationId.c_str(), static_cast<GApplicationFlags>(0));
    for (auto& [name, command] : mCommands) {
        GSimpleAction* action = g_simple_action_new(name.c_str(), nullptr);
        g_signal_connect(action, "activate", G_CALLBACK(OnActivate), &command);
        g_action_map_add_action(G_ACTION_MAP(mApplication), G_ACTION(action));
        g_object_unref(action);
    }
    GError* error = nullptr;
    if (!g_application_register(mApplication, nullptr, &error)) {
        HLV_LOG("AppActions: registering %s failed (%s); window commands are not offered", applicationId.c_str(),
                error != nullptr ? error->message : "no reason given");
        if (error != nullptr) g_error_free(error);
        g_object_unref(mApplication);
        mApplication = nullptr;
        return;
    }
    if (g_application_get_is_remote(mApplication)) {
        HLV_LOG("AppActions: another process holds %s; window commands are not offered", applicationId.c_str());
        g_object_unref(mApplication);
        mApplication = nullptr;
        return;
    }
    mOffered = g_application_get_dbus_connection(mApplication) != nullptr;
    if (mOffered) {
        HLV_LOG("AppActions: window commands offered on the session bus as %s at %s", applicationId.c_str(),
                g_application_get_dbus_object_path(mApplication));
    } else {
        HLV_LOG("AppActions: no session bus; window commands are not offered");
    }
}

AppActions::~AppActions() {
    if (mApplication != nullptr) g_object_unref(mApplication); // leaves the bus with it
}

} // namespace hlv
