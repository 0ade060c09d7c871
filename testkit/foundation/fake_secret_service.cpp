/*
 * Serves the `org.freedesktop.secrets` D-Bus name from inside the process, on a private
 * `dbus-daemon`, with items kept in memory. The constructor starts the daemon, points the
 * process's session bus at it, then starts a thread that connects, exports the objects, claims the
 * name and runs a main loop. Client calls reach `State` on that thread through its static
 * callbacks. `items` and `setLocked` are called from other threads, so the stored items and the
 * lock flag are shared under `mu`. The destructor stops the thread before it frees what the thread
 * uses and ends the daemon.
 */
#include "testkit/foundation/fake_secret_service.h"

#include <gio/gio.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

// POSIX leaves this declaration to the program; it is handed to `posix_spawnp` so that the daemon
// inherits the environment.
extern char** environ;

namespace tk {
namespace {

constexpr const char* kRoot = "/org/freedesktop/secrets";
constexpr const char* kCollection = "/org/freedesktop/secrets/collection/login";
// A second path for the same collection. The collection branches of `handle` and `property` never
// look at the path, so a client that addresses the alias directly sees the same items.
constexpr const char* kAlias = "/org/freedesktop/secrets/aliases/default";

// GDBus checks incoming calls against these signatures before it runs a handler, which is why
// `handle` unpacks arguments without testing their types. A new method needs both an entry here
// and a branch there. The struct `(oayays)` is a secret: session path, parameters, value and
// content type.
const char* kIntrospection = R"xml(<node>
  <interface name="org.freedesktop.Secret.Service">
    <method name="OpenSession"><arg type="s" direction="in"/><arg type="v" direction="in"/>
      <arg type="v" direction="out"/><arg type="o" direction="out"/></method>
    <method name="CreateCollection"><arg type="a{sv}" direction="in"/><arg type="s" direction="in"/>
      <arg type="o" direction="out"/><arg type="o" direction="out"/></method>
    <method name="SearchItems"><arg type="a{ss}" direction="in"/>
      <arg type="ao" direction="out"/><arg type="ao" direction="out"/></method>
    <method name="Unlock"><arg type="ao" direction="in"/><arg type="ao" direction="out"/>
      <arg type="o" direction="out"/></method>
    <method name="Lock"><arg type="ao" direction="in"/><arg type="ao" direction="out"/>
      <arg type="o" direction="out"/></method>
    <method name="GetSecrets"><arg type="ao" direction="in"/><arg type="o" direction="in"/>
      <arg type="a{o(oayays)}" direction="out"/></method>
    <method name="ReadAlias"><arg type="s" direction="in"/><arg type="o" direction="out"/></method>
    <method name="SetAlias"><arg type="s" direction="in"/><arg type="o" direction="in"/></method>
    <property name="Collections" type="ao" access="read"/>
  </interface>
  <interface name="org.freedesktop.Secret.Collection">
    <method name="Delete"><arg type="o" direction="out"/></method>
    <method name="SearchItems"><arg type="a{ss}" direction="in"/><arg type="ao" direction="out"/></method>
    <method name="CreateItem"><arg type="a{sv}" direction="in"/><arg type="(oayays)" direction="in"/>
      <arg type="b" direction="in"/><arg type="o" direction="out"/><arg type="o" direction="out"/></method>
    <property name="Items" type="ao" access="read"/>
    <property name="Label" type="s" access="readwrite"/>
    <property name="Locked" type="b" access="read"/>
    <property name="Created" type="t" access="read"/>
    <property name="Modified" type="t" access="read"/>
  </interface>
  <interface name="org.freedesktop.Secret.Item">
    <method name="Delete"><arg type="o" direction="out"/></method>
    <method name="GetSecret"><arg type="o" direction="in"/><arg type="(oayays)" direction="out"/></method>
    <method name="SetSecret"><arg type="(oayays)" direction="in"/></method>
    <property name="Locked" type="b" access="read"/>
    <property name="Attributes" type="a{ss}" access="readwrite"/>
    <property name="Label" type="s" access="readwrite"/>
    <property name="Created" type="t" access="read"/>
    <property name="Modified" type="t" access="read"/>
  </interface>
  <interface name="org.freedesktop.Secret.Session">
    <method name="Close"/>
  </interface>
</node>)xml";

// Returns a floating reference, which the `@ay` places of the format string in `secretOf` take
// over, so nobody unrefs it.
GVariant* bytes(const std::vector<uint8_t>& b) {
  return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, b.data(), b.size(), 1);
}

// Copies because the array pointer belongs to `v` and callers unref that right afterwards. An
// empty array gives a null pointer and a count of 0, hence an empty vector.
std::vector<uint8_t> bytesOf(GVariant* v) {
  gsize n = 0;
  const auto* p = static_cast<const uint8_t*>(g_variant_get_fixed_array(v, &n, 1));
  return std::vector<uint8_t>(p, p + n);
}

// The `&s` strings are borrowed from `dict` and copied into the map. As the map is sorted, two
// attribute sets compare equal whatever order they were sent in; a repeated key keeps its last
// value.
std::map<std::string, std::string> attributesOf(GVariant* dict) {
  std::map<std::string, std::string> out;
  GVariantIter it;
  const char *k, *v;
  g_variant_iter_init(&it, dict);
  while (g_variant_iter_next(&it, "{&s&s}", &k, &v)) out[k] = v;
  return out;
}

}  // namespace

// Everything the service's thread needs, held by a `shared_ptr` that the thread's lambda copies
// too. GDBus gets only a raw pointer to it as user data, so it has to outlive the registered
// objects.
struct FakeSecretService::State {
  mutable std::mutex mu;
  std::condition_variable cv;
  // `ready` means that startup has ended, well or badly; `failed` tells which. Both are set
  // together under `mu`.
  bool ready = false, failed = false, stop = false;
  bool locked = false;  // guarded by mu
  struct Stored {
    std::string path;
    Item item;
    // The id GDBus gave for the exported object, kept so that `Delete` can withdraw it; 0 means
    // that there is none.
    guint registration = 0;
  };
  std::vector<Stored> items;  // guarded by mu
  // Touched only on the service's thread, so they are raised without the lock. Numbers are not
  // given back on deletion: after `i1` is deleted the next item is `i2`, and an old path cannot
  // come to mean a new item.
  int nextItem = 0, nextSession = 0;
  GDBusNodeInfo* info = nullptr;
  GDBusConnection* connection = nullptr;  // the service's thread only
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  std::thread thread;

  GDBusInterfaceInfo* interface(const char* name) const { return g_dbus_node_info_lookup_interface(info, name); }

  // The explicit type matters when there are no items, since a builder could not infer `ao` from
  // nothing.
  GVariant* itemPaths() {  // under mu
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("ao"));
    for (const auto& s : items) g_variant_builder_add(&b, "o", s.path.c_str());
    return g_variant_builder_end(&b);
  }
  // The pointer leads into the `items` vector, so it is good only while `mu` stays held; a later
  // insertion or erasure may move the element.
  Stored* byPath(const std::string& path) {  // under mu
    for (auto& s : items)
      if (s.path == path) return &s;
    return nullptr;
  }
  // An item matches when it has every queried pair; further attributes do not matter. An item with
  // a=1 and b=2 matches the query a=1 but not a=1, c=3, and an empty query matches all items.
  std::vector<std::string> search(const std::map<std::string, std::string>& query) {  // under mu
    std::vector<std::string> out;
    for (const auto& s : items) {
      bool all = true;
      for (const auto& [k, v] : query) {
        auto at = s.item.attributes.find(k);
        all = all && at != s.item.attributes.end() && at->second == v;
      }
      if (all) out.push_back(s.path);
    }
    return out;
  }
  // Call with `mu` held, as `s` refers into `items`. The parameters field is empty because the
  // only sessions accepted are plain ones, which send the value unencrypted.
  GVariant* secretOf(const Stored& s, const char* session) {
    return g_variant_new("(o@ay@ays)", session, bytes({}), bytes(s.item.secret), s.item.contentType.c_str());
  }

  // The three static functions recover the `State` from the user data that `registerAt` passed as
  // `this`.
  static void call(GDBusConnection*, const gchar*, const gchar* path, const gchar* iface, const gchar* method,
                   GVariant* params, GDBusMethodInvocation* inv, gpointer data) {
    static_cast<State*>(data)->handle(path, iface, method, params, inv);
  }
  static GVariant* get(GDBusConnection*, const gchar*, const gchar* path, const gchar* iface, const gchar* name,
                       GError**, gpointer data) {
    return static_cast<State*>(data)->property(path, iface, name);
  }
  // Only an item's label and attributes can change. Other writes are acknowledged without effect,
  // so a collection's label goes on reading as "Login".
  static gboolean set(GDBusConnection*, const gchar*, const gchar* path, const gchar* iface, const gchar* name,
                      GVariant* value, GError**, gpointer data) {
    auto* self = static_cast<State*>(data);
    std::lock_guard<std::mutex> lock(self->mu);
    Stored* s = self->byPath(path);
    if (!s || std::string(iface) != "org.freedesktop.Secret.Item") return TRUE;
    if (std::string(name) == "Label") s->item.label = g_variant_get_string(value, nullptr);
    if (std::string(name) == "Attributes") s->item.attributes = attributesOf(value);
    return TRUE;
  }

  // GDBus delivers an object's calls to the main context that was thread-default when it was
  // registered. This must therefore run on the service's thread, after `run` has pushed `context`.
  guint registerAt(const std::string& path, const char* iface) {
    static const GDBusInterfaceVTable vtable = {&State::call, &State::get, &State::set, {}};
    return g_dbus_connection_register_object(connection, path.c_str(), interface(iface), &vtable, this, nullptr,
                                             nullptr);
  }

  // Holds the lock throughout, as `itemPaths` and `byPath` require.
  GVariant* property(const std::string& path, const std::string& iface, const std::string& name) {
    std::lock_guard<std::mutex> lock(mu);
    if (iface == "org.freedesktop.Secret.Service" && name == "Collections") {
      const char* one[] = {kCollection, nullptr};
      return g_variant_new_objv(one, -1);
    }
    if (iface == "org.freedesktop.Secret.Collection") {
      if (name == "Items") return itemPaths();
      if (name == "Label") return g_variant_new_string("Login");
      if (name == "Locked") return g_variant_new_boolean(locked);
      // Of the declared properties only Created and Modified get this far. Both have type `t`, so
      // the zero must be a 64-bit unsigned value.
      return g_variant_new_uint64(0);
    }
    if (iface == "org.freedesktop.Secret.Item") {
      Stored* s = byPath(path);
      if (!s) return nullptr;
      if (name == "Locked") return g_variant_new_boolean(locked);
      if (name == "Label") return g_variant_new_string(s->item.label.c_str());
      if (name == "Attributes") {
        GVariantBuilder b;
        g_variant_builder_init(&b, G_VARIANT_TYPE("a{ss}"));
        for (const auto& [k, v] : s->item.attributes) g_variant_builder_add(&b, "{ss}", k.c_str(), v.c_str());
        return g_variant_builder_end(&b);
      }
      return g_variant_new_uint64(0);
    }
    return nullptr;
  }

  // Dispatches on interface first, then method. Each call has to be answered exactly once, because
  // the reply functions consume `inv`; that is why each branch returns together with its reply. A
  // branch that ended without one would leave the client waiting for its timeout.
  void handle(const std::string& path, const std::string& iface, const std::string& method, GVariant* params,
              GDBusMethodInvocation* inv) {
    auto objects = [](const std::vector<std::string>& paths) {
      GVariantBuilder b;
      g_variant_builder_init(&b, G_VARIANT_TYPE("ao"));
      for (const auto& p : paths) g_variant_builder_add(&b, "o", p.c_str());
      return g_variant_builder_end(&b);
    };
    if (iface == "org.freedesktop.Secret.Service") {
      if (method == "OpenSession") {
        const char* algorithm = nullptr;
        // The null pointer skips the variant argument, which a plain session does not need.
        g_variant_get(params, "(&sv)", &algorithm, nullptr);
        // NotSupported is the answer the Secret Service API defines for an unknown algorithm, so a
        // client that first offers an encrypted session can try again with plain.
        if (std::string(algorithm) != "plain")
          return g_dbus_method_invocation_return_dbus_error(inv, "org.freedesktop.DBus.Error.NotSupported",
                                                            "plain sessions only");
        const std::string session = std::string(kRoot) + "/session/s" + std::to_string(++nextSession);
        registerAt(session, "org.freedesktop.Secret.Session");
        return g_dbus_method_invocation_return_value(inv,
                                                     g_variant_new("(vo)", g_variant_new_string(""), session.c_str()));
      }
      if (method == "ReadAlias") {
        const char* alias = nullptr;
        g_variant_get(params, "(&s)", &alias);
        // The path "/" is the API's way to say "no object": here an alias that is not set, and in
        // the replies below that no prompt is needed.
        return g_dbus_method_invocation_return_value(
            inv, g_variant_new("(o)", std::string(alias) == "default" ? kCollection : "/"));
      }
      if (method == "SetAlias") return g_dbus_method_invocation_return_value(inv, nullptr);
      if (method == "SearchItems") {
        GVariant* query = g_variant_get_child_value(params, 0);
        std::vector<std::string> found;
        bool isLocked;
        {
          std::lock_guard<std::mutex> lock(mu);
          found = search(attributesOf(query));
          isLocked = locked;
        }
        g_variant_unref(query);
        const std::vector<std::string> none;
        // The first list is for unlocked items and the second for locked ones. One flag covers the
        // whole store, so one list is always empty: two matches while locked give an empty list
        // and then both paths.
        return g_dbus_method_invocation_return_value(
            inv, g_variant_new("(@ao@ao)", objects(isLocked ? none : found), objects(isLocked ? found : none)));
      }
      if (method == "Unlock" || method == "Lock") {
        // Nothing is opened here: a locked collection would need the user, and this service has none.
        GVariant* asked = g_variant_get_child_value(params, 0);
        std::vector<std::string> done;
        bool isLocked;
        {
          std::lock_guard<std::mutex> lock(mu);
          isLocked = locked;
        }
        // When locked, Unlock returns an empty list and no prompt, which tells the client that
        // nothing was opened. Otherwise the asked paths are echoed back as done. Neither method
        // changes `locked`; only `setLocked` does.
        if (method == "Lock" || !isLocked) {
          GVariantIter it;
          const char* p;
          g_variant_iter_init(&it, asked);
          while (g_variant_iter_next(&it, "&o", &p)) done.push_back(p);
        }
        g_variant_unref(asked);
        return g_dbus_method_invocation_return_value(inv, g_variant_new("(@aoo)", objects(done), "/"));
      }
      if (method == "GetSecrets") {
        GVariant* asked = g_variant_get_child_value(params, 0);
        const char* session = nullptr;
        g_variant_get_child(params, 1, "&o", &session);
        // Paths that are unknown, and all paths while locked, are left out of the dictionary
        // instead of failing the call, so a client may get fewer entries than it asked for.
        GVariantBuilder b;
        g_variant_builder_init(&b, G_VARIANT_TYPE("a{o(oayays)}"));
        {
          std::lock_guard<std::mutex> lock(mu);
          GVariantIter it;
          const char* p;
          g_variant_iter_init(&it, asked);
          while (g_variant_iter_next(&it, "&o", &p))
            if (Stored* s = byPath(p); s && !locked)
              g_variant_builder_add(&b, "{o@(oayays)}", p, secretOf(*s, session));
        }
        g_variant_unref(asked);
        return g_dbus_method_invocation_return_value(inv, g_variant_new("(@a{o(oayays)})", g_variant_builder_end(&b)));
      }
      return g_dbus_method_invocation_return_dbus_error(inv, "org.freedesktop.DBus.Error.NotSupported", method.c_str());
    }
    if (iface == "org.freedesktop.Secret.Collection") {
      if (method == "SearchItems") {
        GVariant* query = g_variant_get_child_value(params, 0);
        std::vector<std::string> found;
        {
          std::lock_guard<std::mutex> lock(mu);
          found = search(attributesOf(query));
        }
        g_variant_unref(query);
        // This reply has a single list, so matches are returned whether or not the store is
        // locked.
        return g_dbus_method_invocation_return_value(inv, g_variant_new("(@ao)", objects(found)));
      }
      if (method == "CreateItem") {
        GVariant* props = g_variant_get_child_value(params, 0);
        GVariant* secret = g_variant_get_child_value(params, 1);
        // Has to be a `gboolean`, which is as wide as an int: the format `b` writes that many
        // bytes, more than a C++ `bool` usually holds.
        gboolean replace = FALSE;
        g_variant_get_child(params, 2, "b", &replace);
        Item item;
        GVariantIter it;
        const char* key;
        GVariant* value;
        g_variant_iter_init(&it, props);
        // `g_variant_iter_next` hands out a new reference to each value, hence the unref at the
        // end of the pass, while the key is only borrowed from `props`.
        while (g_variant_iter_next(&it, "{&sv}", &key, &value)) {
          if (std::string(key) == "org.freedesktop.Secret.Item.Label")
            item.label = g_variant_get_string(value, nullptr);
          if (std::string(key) == "org.freedesktop.Secret.Item.Attributes") item.attributes = attributesOf(value);
          g_variant_unref(value);
        }
        // Child 2 of the secret is its value and child 3 its content type.
        GVariant* data = g_variant_get_child_value(secret, 2);
        item.secret = bytesOf(data);
        g_variant_unref(data);
        const char* type = nullptr;
        g_variant_get_child(secret, 3, "&s", &type);
        item.contentType = type ? type : "";
        g_variant_unref(secret);
        g_variant_unref(props);
        std::string made;
        bool isLocked;
        {
          std::lock_guard<std::mutex> lock(mu);
          isLocked = locked;
          // Replacing needs identical attributes, not the partial match `search` uses: a new item
          // with a=1 does not replace one with a=1 and b=2. If several items share the set, each
          // is overwritten and the path of the last is returned. A replaced item keeps its path
          // and its place in the list.
          if (!isLocked && replace)
            for (auto& s : items)
              if (s.item.attributes == item.attributes) {
                s.item = item;
                made = s.path;
              }
        }
        if (isLocked)
          return g_dbus_method_invocation_return_dbus_error(inv, "org.freedesktop.Secret.Error.IsLocked", "locked");
        // No path yet means that nothing was replaced. The object is exported before the reply
        // goes out, so the client can use the returned path at once.
        if (made.empty()) {
          made = std::string(kCollection) + "/i" + std::to_string(++nextItem);
          const guint id = registerAt(made, "org.freedesktop.Secret.Item");
          std::lock_guard<std::mutex> lock(mu);
          items.push_back({made, item, id});
        }
        return g_dbus_method_invocation_return_value(inv, g_variant_new("(oo)", made.c_str(), "/"));
      }
      return g_dbus_method_invocation_return_dbus_error(inv, "org.freedesktop.DBus.Error.NotSupported", method.c_str());
    }
    if (iface == "org.freedesktop.Secret.Item") {
      if (method == "Delete") {
        // The id is carried out of the locked block, and the object is withdrawn after the entry
        // has gone. A path without an entry leaves it at 0 and is still answered as deleted.
        guint id = 0;
        {
          std::lock_guard<std::mutex> lock(mu);
          for (auto it = items.begin(); it != items.end(); ++it)
            if (it->path == path) {
              id = it->registration;
              items.erase(it);
              break;
            }
        }
        if (id) g_dbus_connection_unregister_object(connection, id);
        return g_dbus_method_invocation_return_value(inv, g_variant_new("(o)", "/"));
      }
      if (method == "GetSecret") {
        const char* session = nullptr;
        g_variant_get(params, "(&o)", &session);
        std::lock_guard<std::mutex> lock(mu);
        Stored* s = byPath(path);
        // A missing item and a locked store get the same error, so a client cannot tell them apart
        // here.
        if (!s || locked)
          return g_dbus_method_invocation_return_dbus_error(inv, "org.freedesktop.Secret.Error.IsLocked", "locked");
        return g_dbus_method_invocation_return_value(inv, g_variant_new("(@(oayays))", secretOf(*s, session)));
      }
      if (method == "SetSecret") {
        GVariant* secret = g_variant_get_child_value(params, 0);
        GVariant* data = g_variant_get_child_value(secret, 2);
        {
          std::lock_guard<std::mutex> lock(mu);
          // Only the bytes are replaced; label, attributes and content type stay as `CreateItem`
          // or a property write left them.
          if (Stored* s = byPath(path)) s->item.secret = bytesOf(data);
        }
        g_variant_unref(data);
        g_variant_unref(secret);
        return g_dbus_method_invocation_return_value(inv, nullptr);
      }
    }
    if (iface == "org.freedesktop.Secret.Session" && method == "Close")
      return g_dbus_method_invocation_return_value(inv, nullptr);
    g_dbus_method_invocation_return_dbus_error(inv, "org.freedesktop.DBus.Error.UnknownMethod", method.c_str());
  }

  void run(const std::string& address) {
    // Comes before the connection and the registrations, so that their callbacks are dispatched by
    // `loop`, which runs on this same context.
    g_main_context_push_thread_default(context);
    GError* error = nullptr;
    // A connection of its own, separate from the shared one that `g_bus_get_sync` returns. The
    // message bus flag makes GDBus introduce itself to the daemon and get a unique name, without
    // which it could not request another.
    connection =
        g_dbus_connection_new_for_address_sync(address.c_str(),
                                               GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                               nullptr, nullptr, &error);
    bool up = connection != nullptr;
    if (up) {
      g_dbus_connection_set_exit_on_close(connection, FALSE);
      // The objects are exported before the name is requested, so a client that sees the name
      // owned finds them in place.
      registerAt(kRoot, "org.freedesktop.Secret.Service");
      registerAt(kCollection, "org.freedesktop.Secret.Collection");
      registerAt(kAlias, "org.freedesktop.Secret.Collection");
      GVariant* reply = g_dbus_connection_call_sync(
          connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", "org.freedesktop.secrets", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000,
          nullptr, &error);
      guint32 answer = 0;
      if (reply) {
        g_variant_get(reply, "(u)", &answer);
        g_variant_unref(reply);
      }
      // For RequestName, flag 4 means "do not queue" and the answer 1 means "primary owner". If
      // the name is already taken, startup therefore fails instead of waiting in line.
      up = answer == 1;
    }
    g_clear_error(&error);
    {
      // Reached on failure as well, so the constructor learns of it at once and does not sit out
      // its ten seconds.
      std::lock_guard<std::mutex> lock(mu);
      ready = true;
      failed = !up;
    }
    cv.notify_all();
    if (up) g_main_loop_run(loop);
    if (connection) {
      g_dbus_connection_close_sync(connection, nullptr, nullptr);
      g_object_unref(connection);
      connection = nullptr;
    }
    g_main_context_pop_thread_default(context);
  }
};

// A step that fails sets `why_` and returns early. The destructor tests each resource before
// releasing it, so it copes with an object that got only part of the way.
FakeSecretService::FakeSecretService() : state_(std::make_shared<State>()) {
  // `mkdtemp` writes the final name over the X's, so this must be a writable array and not a
  // pointer to a literal.
  char tmpl[] = "/tmp/tollivane-secrets-XXXXXX";
  if (!mkdtemp(tmpl)) {
    why_ = "no temporary folder";
    return;
  }
  dir_ = tmpl;
  const std::string socket = dir_ + "/bus", config = dir_ + "/bus.conf";
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the daemon reads it.
  std::ofstream(config) << "<busconfig><type>session</type><listen>unix:path=" << socket
                        << "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/>"
                           "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>";
  const std::string configArg = "--config-file=" + config;
  // With `--nofork` the spawned process stays the daemon itself, so `daemon_` is the right pid to
  // signal and reap later.
  const char* argv[] = {"dbus-daemon", configArg.c_str(), "--nofork", "--nopidfile", nullptr};
  if (posix_spawnp(&daemon_, "dbus-daemon", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
    daemon_ = -1;
    why_ = "dbus-daemon could not be started";
    return;
  }
  struct stat st {};
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (stat(socket.c_str(), &st) != 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Looks once more because the loop ends both when the socket appears and when time runs out.
  if (stat(socket.c_str(), &st) != 0) {
    why_ = "the private bus did not come up";
    return;
  }
  const std::string address = "unix:path=" + socket;
  // The process's session bus is this one from now on, and its end does not end the process.
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  GError* error = nullptr;
  // Connects now, after the variable is set, because GLib reads the address when it first makes
  // the shared connection.
  if (GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error)) {
    g_dbus_connection_set_exit_on_close(session, FALSE);
    g_object_unref(session);  // GLib keeps the process's session bus
  }
  g_clear_error(&error);
  // The interface table, context and loop must exist before the thread starts, since `run` uses
  // them without checks.
  state_->info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  state_->context = g_main_context_new();
  state_->loop = g_main_loop_new(state_->context, FALSE);
  auto state = state_;
  state_->thread = std::thread([state, address] { state->run(address); });
  std::unique_lock<std::mutex> lock(state_->mu);
  // The predicate also covers a thread that finished its startup before this wait began. After a
  // timeout `ready` is still false, and so is `ok_`.
  state_->cv.wait_for(lock, std::chrono::seconds(10), [&] { return state_->ready; });
  ok_ = state_->ready && !state_->failed;
  if (!ok_) why_ = "the service could not take its name on the private bus";
}

// The thread is joined first because it uses the loop, the context and the interface table; it
// also closes its connection while the daemon is still alive.
FakeSecretService::~FakeSecretService() {
  if (state_->thread.joinable()) {
    g_main_loop_quit(state_->loop);
    state_->thread.join();
  }
  if (state_->loop) g_main_loop_unref(state_->loop);
  if (state_->context) g_main_context_unref(state_->context);
  if (state_->info) g_dbus_node_info_unref(state_->info);
  // The test for a positive pid matters: `kill` with -1 would signal every process it is permitted
  // to, and with 0 the caller's own process group.
  if (daemon_ > 0) {
    kill(daemon_, SIGTERM);
    waitpid(daemon_, nullptr, 0);
  }
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  // The files go before the folder, because `rmdir` removes only an empty one. A file that is
  // already gone just makes its `unlink` fail, which is ignored.
  if (!dir_.empty()) {
    unlink((dir_ + "/bus").c_str());
    unlink((dir_ + "/bus.conf").c_str());
    rmdir(dir_.c_str());
  }
}

// Returns copies in order of creation, secrets included, even while the store is locked; the lock
// binds D-Bus clients only.
std::vector<FakeSecretService::Item> FakeSecretService::items() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  std::vector<Item> out;
  for (const auto& s : state_->items) out.push_back(s.item);
  return out;
}

// Takes effect for calls that read the flag afterwards. No signal is sent, so a client notices
// only when it next asks.
void FakeSecretService::setLocked(bool locked) {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->locked = locked;
}

}  // namespace tk
