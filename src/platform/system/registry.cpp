/*
 * Keeps a registry of keys and values in an SQLite file and offers it through the Windows Reg*
 * calls. Most calls build a Session, which locks the one Store, opens the database if needed and
 * resolves the caller's HKEY to a row id; the call then runs cached statements on that row. Keys
 * form a tree through their parent ids, and names are matched by a folded copy. Handles live in
 * the Store and end with RegCloseKey or CloseRegistry. When the folder takes no file, the same
 * code works on a database in memory.
 */
#include "platform/system/registry.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/system/system_log.h"
#include "platform/system/user_folders.h"

// An open key: the row it names and what it may do.
struct HKEY__ {
    // The row may be deleted while the handle is open, so calls that must tell a missing key from
    // a missing value check with KeyExists.
    int64_t id;
    REGSAM access;
};

namespace fw {
namespace {

constexpr int64_t kCurrentUserId = 1;
constexpr int64_t kLocalMachineId = 2;
constexpr int64_t kUsersId = 3;
constexpr int kBusyTimeoutMs = 10'000;

// The write-ahead log's size, in pages, at which it is checkpointed.
constexpr int kLogPages = 32;

// Together these allow about two seconds of pauses for one batch of statements (100 times 20 ms),
// besides what the busy handler waits.
constexpr int kSetupAttempts = 100;
constexpr int kSetupRetryMs = 20;

// Runs at each opening, so its statements do nothing to what already exists. The ids 1 to 3 must
// match the root constants above. `fold` is the name as compared and `name` the name as shown; the
// unique indexes on `fold` allow one spelling per parent or key. In the triggers, 2305813.5 is the
// Julian day of 1 January 1601 and 864000000000 the number of 100-nanosecond intervals in a day.
constexpr const char* kSchema = R"sql(
BEGIN IMMEDIATE;
CREATE TABLE IF NOT EXISTS keys (
    id INTEGER PRIMARY KEY,
    parent INTEGER REFERENCES keys(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    fold TEXT NOT NULL,
    written INTEGER NOT NULL DEFAULT 0
);
CREATE UNIQUE INDEX IF NOT EXISTS keys_by_parent ON keys(parent, fold);
CREATE TABLE IF NOT EXISTS key_values (
    key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    fold TEXT NOT NULL,
    type INTEGER NOT NULL,
    data BLOB NOT NULL
);
CREATE UNIQUE INDEX IF NOT EXISTS values_by_key ON key_values(key, fold);
CREATE TRIGGER IF NOT EXISTS stamp_on_insert AFTER INSERT ON key_values BEGIN
    UPDATE keys SET written = CAST((julianday('now') - 2305813.5) * 864000000000 AS INTEGER) WHERE id = NEW.key;
END;
CREATE TRIGGER IF NOT EXISTS stamp_on_update AFTER UPDATE ON key_values BEGIN
    UPDATE keys SET written = CAST((julianday('now') - 2305813.5) * 864000000000 AS INTEGER) WHERE id = NEW.key;
END;
CREATE TRIGGER IF NOT EXISTS stamp_on_delete AFTER DELETE ON key_values BEGIN
    UPDATE keys SET written = CAST((julianday('now') - 2305813.5) * 864000000000 AS INTEGER) WHERE id = OLD.key;
END;
INSERT OR IGNORE INTO keys(id, parent, name, fold) VALUES
    (1, NULL, 'HKEY_CURRENT_USER', 'hkey_current_user'),
    (2, NULL, 'HKEY_LOCAL_MACHINE', 'hkey_local_machine'),
    (3, NULL, 'HKEY_USERS', 'hkey_users');
INSERT OR IGNORE INTO keys(parent, name, fold) VALUES (3, '.DEFAULT', '.default');
COMMIT;
)sql";

// Stored names and looked-up names both pass through here, so "Software" and "SOFTWARE" meet as
// "software". A change to the folding would orphan the rows already stored. The cast to unsigned
// char is needed because tolower does not accept negative values.
std::string Fold(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return folded;
}

// Empty parts are dropped, so doubled, leading and trailing separators do not matter:
// "\Software\\App" gives "Software" and "App". A null path gives no parts, which callers take as
// the key itself. The views point into `path`, which must outlive them.
std::vector<std::string_view> SplitKeyPath(const char* path) {
    std::vector<std::string_view> parts;
    if (!path) {
        return parts;
    }
    std::string_view rest(path);
    while (!rest.empty()) {
        const auto slash = rest.find('\\');
        const auto part = rest.substr(0, slash);
        if (!part.empty()) {
            parts.push_back(part);
        }
        if (slash == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(slash + 1);
    }
    return parts;
}

// 100-nanosecond intervals since 1601, the registry's time stamps; the triggers above stamp a key
// whenever one of its values changes, in the same transaction.
int64_t NowAsFileTime() {
    // The span from 1601 to 1970: 134774 days of 864000000000 intervals. Nanoseconds are divided
    // by 100 to reach the same unit.
    constexpr int64_t kEpochDifference = 116444736000000000LL;
    const auto since_1970 = std::chrono::system_clock::now().time_since_epoch();
    return kEpochDifference + std::chrono::duration_cast<std::chrono::nanoseconds>(since_1970).count() / 100;
}

// Splits the stamp into two 32-bit halves: 0x100000002 becomes high 1 and low 2. A null target
// means that the caller does not want it.
void StoreFileTime(int64_t value, FILETIME* target) {
    if (target) {
        target->dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(value) & 0xFFFFFFFF);
        target->dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(value) >> 32);
    }
}

class Statement;

// The process's one connection, opened on first use. A child made by fork opens its own, as a
// connection must not cross a fork.
class Store {
public:
    ~Store() { CloseLocked(); }

    // Held by callers around their use of the connection, the statements and the handles; the
    // methods here do not take it themselves. It is not recursive.
    std::mutex lock;

    // Null when the database cannot be opened (then logged once).
    sqlite3* Db() {
        if (_db && _pid != ::getpid() && !_in_memory) {
            // The parent's connection: leave it to the parent, never close it here. Settings held
            // in memory are the child's own copy, and stay its.
            _db = nullptr;
            // These statements belong to the parent's connection, so they are forgotten without
            // being finalized. The open handles stay, as they hold only row ids.
            _statements.clear();
        }
        if (!_db) {
            Open();
        }
        return _db;
    }

    // Returns a statement ready for binding, or null after logging why it failed. The cache is
    // keyed by the address of `sql`, not its text, so pass string literals only: a buffer reused
    // for another query would return the wrong statement. The same literal gives the same
    // statement, so finish with one use before asking again. Db() must have returned a connection
    // first.
    sqlite3_stmt* Prepare(const char* sql) {
        auto found = _statements.find(sql);
        if (found != _statements.end()) {
            sqlite3_reset(found->second);
            sqlite3_clear_bindings(found->second);
            return found->second;
        }
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v3(_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
            SystemLog(std::string("Registry: cannot prepare a statement: ") + sqlite3_errmsg(_db));
            return nullptr;
        }
        _statements.emplace(sql, statement);
        return statement;
    }

    // Needs the lock held, except in the destructor. Statements are finalized before the
    // connection closes, since sqlite3_close_v2 would otherwise keep it alive until they are. Open
    // handles are freed as well, so an HKEY kept by a caller is refused afterwards. Settings held
    // only in memory are lost here.
    void CloseLocked() {
        if (_db && _pid == ::getpid()) {
            for (auto& [sql, statement] : _statements) {
                sqlite3_finalize(statement);
            }
            sqlite3_close_v2(_db);
        }
        _statements.clear();
        _db = nullptr;
        // Lets the next Db() try the file again instead of staying in memory.
        _in_memory = false;
        for (HKEY__* handle : handles) {
            delete handle;
        }
        handles.clear();
    }

    // Owned by the store. Membership is what makes a handle valid, and it is tested before the
    // pointer is followed.
    std::unordered_set<HKEY__*> handles;

    bool InMemory() {
        // Only an attempt to open decides whether the settings are in memory, so it has to come
        // first.
        Db();
        return _in_memory;
    }

private:
    void Open() {
        const std::string folder = GetUserFolder(UserFolder::kConfig, true);
        const std::string path = folder + "/registry.db";
        sqlite3* db = nullptr;
        // SQLite's own mutexes are left out because the store's lock already admits one thread at
        // a time.
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
        int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
        std::string error;
        if (rc != SQLITE_OK) {
            // A failed open usually still yields a connection, which carries the error text and
            // must be closed; null means that it could not be allocated.
            error = db ? sqlite3_errmsg(db) : "out of memory";
        } else {
            sqlite3_busy_timeout(db, kBusyTimeoutMs);
            rc = Setup(db, error);
        }
        if (rc == SQLITE_OK) {
            _db = db;
            _pid = ::getpid();
            // Forgetting the failed path lets a later failure be logged anew.
            _failed_path.clear();
            return;
        }
        sqlite3_close_v2(db);
        // A damaged file may be the user's only copy of the settings: it is left as it is and the
        // calls fail until it is mended.
        const int kind = rc & 0xFF;
        // Busy and locked are refused as well: another process holds the file, and a switch to
        // memory would cut the rest of this run off from settings that a later call may reach.
        if (kind == SQLITE_NOTADB || kind == SQLITE_CORRUPT || kind == SQLITE_BUSY || kind == SQLITE_LOCKED) {
            LogOnce(path, "cannot use " + path + ": " + error);
            return;
        }
        // A folder that takes no file: the settings it holds, if any, are read, and what the run
        // writes (the modules' registrations of a first start among it) is kept in memory until the
        // program ends, so that the program works as it does with its settings kept.
        std::string copied;
        sqlite3* memory = OpenInMemory(path, copied);
        if (!memory) {
            LogOnce(path, "cannot use " + path + ": " + error);
            return;
        }
        SystemLog("Registry: cannot use " + path + ": " + error + "; the settings" + copied +
                  " are kept in memory until the program ends");
        _db = memory;
        _pid = ::getpid();
        _failed_path.clear();
        _in_memory = true;
    }

    // An in-memory database holding a copy of the file at `path` when it can be read, else empty;
    // `copied` tells which. Null when even that fails.
    static sqlite3* OpenInMemory(const std::string& path, std::string& copied) {
        // `copied` doubles as a piece of the log message: it is either " read from it" or empty.
        // The same Setup serves here, as SQLite takes the request for a write-ahead log on a
        // memory database without an error and keeps its own journal mode.
        sqlite3* memory = nullptr;
        if (sqlite3_open_v2(":memory:", &memory, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            sqlite3_close_v2(memory);
            return nullptr;
        }
        copied = " read from it";
        struct stat st{};
        if (::stat(path.c_str(), &st) != 0 || !CopyFile(path, memory))
            copied.clear();
        std::string error;
        if (Setup(memory, error) != SQLITE_OK) {
            // A copy that does not take the schema starts empty.
            sqlite3_close_v2(memory);
            memory = nullptr;
            // If nothing was copied, the database that failed was blank already, so a second blank
            // one would not do better.
            if (copied.empty() ||
                sqlite3_open_v2(":memory:", &memory, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                nullptr) != SQLITE_OK ||
                Setup(memory, error) != SQLITE_OK) {
                sqlite3_close_v2(memory);
                return nullptr;
            }
            copied.clear();
        }
        return memory;
    }

    // Copies the database at `path` into `target`, reading it as it stands on the disk: a folder
    // that takes no file cannot take the lock files that a shared read would make.
    static bool CopyFile(const std::string& path, sqlite3* target) {
        std::string uri = "file:";
        // The path goes into a URI, where "?" or "#" would end it and "%" would start an escape.
        // Bytes outside the plain set are therefore written in hex: a space, 0x20, becomes "%20".
        // Unsigned bytes keep the two table indexes within 0 to 15.
        for (const unsigned char c : path) {
            if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_') {
                uri += static_cast<char>(c);
            } else {
                static constexpr char kHex[] = "0123456789ABCDEF";
                uri += '%';
                uri += kHex[c >> 4];
                uri += kHex[c & 15];
            }
        }
        uri += "?immutable=1";
        sqlite3* source = nullptr;
        bool copied = false;
        if (sqlite3_open_v2(uri.c_str(), &source, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                            nullptr) == SQLITE_OK) {
            if (sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main")) {
                // -1 asks for the remaining pages in one step. Only SQLITE_DONE means a whole
                // copy; a partial one counts as a failure.
                copied = sqlite3_backup_step(backup, -1) == SQLITE_DONE;
                // Finishing releases the source, so it comes before the source is closed, whatever
                // the step returned.
                sqlite3_backup_finish(backup);
            }
        }
        sqlite3_close_v2(source);
        return copied;
    }

    // Runs `sql`, retrying while another process holds the lock: the switch to the write-ahead log
    // takes a lock that the busy handler does not wait for, and two first starts may race here.
    static int ExecRetrying(sqlite3* db, const char* sql, std::string& error) {
        // Returns the last result code; after a failure `error` holds the text of the last failed
        // attempt. Errors other than busy or locked end the loop at once.
        int rc = SQLITE_OK;
        for (int attempt = 0; attempt < kSetupAttempts; ++attempt) {
            char* message = nullptr;
            rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
            if (rc == SQLITE_OK) {
                return rc;
            }
            error = message ? message : sqlite3_errstr(rc);
            sqlite3_free(message);
            // The schema opens a transaction, and a failure inside it leaves that open, so the
            // BEGIN of the next attempt would fail. With no transaction open, this fails without
            // effect and its result is ignored.
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            // The low byte is the primary code, so extended forms count too: SQLITE_BUSY_RECOVERY
            // is 261, and 261 & 0xFF is 5, SQLITE_BUSY.
            if ((rc & 0xFF) != SQLITE_BUSY && (rc & 0xFF) != SQLITE_LOCKED) {
                return rc;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(kSetupRetryMs));
        }
        return rc;
    }

    // SQLITE_OK, or the first failure's code with its text in `error`.
    static int Setup(sqlite3* db, std::string& error) {
        // Per connection: foreign keys delete sub-trees; NORMAL sync keeps every commit through a
        // killed process and skips the sync that would make each write slow.
        // The log is checkpointed and begun anew once it holds kLogPages pages, and cut back to that
        // size. Settings are written a value at a time, each its own commit: a log left to grow to
        // its default of megabytes would take the last room of a nearly full disk, and the mark of a
        // clean shut-down could then not be written, so that the next start would restore the movie
        // as after a crash.
        const std::string log = "PRAGMA wal_autocheckpoint = " + std::to_string(kLogPages) +
                                "; PRAGMA journal_size_limit = " + std::to_string(kLogPages * 4096) + ";";
        // Each step runs only if the one before succeeded. Foreign keys must be switched on
        // outside a transaction, hence before the schema; without them, deleting a key would leave
        // its sub-keys and values behind. The size limit in `log` comes to 131072 bytes, 32 pages
        // of 4096.
        int rc = ExecRetrying(db, "PRAGMA foreign_keys = ON; PRAGMA synchronous = NORMAL;", error);
        if (rc == SQLITE_OK) rc = ExecRetrying(db, "PRAGMA journal_mode = WAL;", error);
        if (rc == SQLITE_OK) rc = ExecRetrying(db, log.c_str(), error);
        if (rc == SQLITE_OK) rc = ExecRetrying(db, kSchema, error);
        return rc;
    }

    // Every call tries again, as the file may be mended meanwhile; the reason is told once.
    void LogOnce(const std::string& path, const std::string& what) {
        if (_failed_path != path) {
            SystemLog("Registry: " + what);
            _failed_path = path;
        }
    }

    sqlite3* _db = nullptr;
    bool _in_memory = false;
    // The process that opened the connection; a different getpid() shows that a fork came between.
    pid_t _pid = 0;
    std::string _failed_path;
    std::unordered_map<const char*, sqlite3_stmt*> _statements;
};

// Built on first use and destroyed at normal program exit, where the destructor closes the
// database.
Store& TheStore() {
    static Store store;
    return store;
}

// The predefined keys are fixed constants, not pointers to HKEY__, so they must be recognised
// before anything follows the pointer. HKEY_CLASSES_ROOT is absent as its row has no fixed id;
// Session::Handle finds it.
std::optional<int64_t> RootId(HKEY key) {
    if (key == HKEY_CURRENT_USER)
        return kCurrentUserId;
    if (key == HKEY_LOCAL_MACHINE)
        return kLocalMachineId;
    if (key == HKEY_USERS)
        return kUsersId;
    return std::nullopt;
}

// A key as the calls see it, resolved under the store's lock.
struct Resolved {
    // `id` counts only when `error` is ERROR_SUCCESS. The predefined keys keep the full access
    // given here as default.
    LONG error = ERROR_SUCCESS;
    int64_t id = 0;
    REGSAM access = KEY_ALL_ACCESS;
};

// One call's hold on the store: the lock is taken on construction and kept until the end of the
// scope. A second Session in the same thread would block on the first, so helpers take a reference
// to the caller's. Ready() must be true before any other method touches the database.
class Session {
public:
    // The members are initialised in the order of their declaration, so `_guard` must stay
    // declared first: Db() may open the database and needs the lock.
    Session() : _guard(TheStore().lock), _store(TheStore()), _db(_store.Db()) {}

    bool Ready() const { return _db != nullptr; }
    Store& store() { return _store; }
    sqlite3* db() { return _db; }

    sqlite3_stmt* Prepare(const char* sql) { return _store.Prepare(sql); }

    // Looks up one name directly below `parent`. A failed query gives nothing, just as a missing
    // key does.
    std::optional<int64_t> Child(int64_t parent, std::string_view name) {
        sqlite3_stmt* s = Prepare("SELECT id FROM keys WHERE parent = ?1 AND fold = ?2");
        if (!s)
            return std::nullopt;
        const std::string fold = Fold(name);
        sqlite3_bind_int64(s, 1, parent);
        sqlite3_bind_text(s, 2, fold.data(), static_cast<int>(fold.size()), SQLITE_TRANSIENT);
        std::optional<int64_t> id;
        if (sqlite3_step(s) == SQLITE_ROW) {
            id = sqlite3_column_int64(s, 0);
        }
        // Ending the query at once keeps a read transaction from staying open after the call.
        sqlite3_reset(s);
        return id;
    }

    // Whether a query bound to one key id yields any row at all.
    bool AnyRow(const char* sql, int64_t id) {
        sqlite3_stmt* s = Prepare(sql);
        if (!s)
            return false;
        sqlite3_bind_int64(s, 1, id);
        const bool any = sqlite3_step(s) == SQLITE_ROW;
        sqlite3_reset(s);
        return any;
    }

    // Needed because a handle can outlive its row, when the key is deleted through another handle
    // or by another process.
    bool KeyExists(int64_t id) { return AnyRow("SELECT 1 FROM keys WHERE id = ?1", id); }

    // The key a handle stands for, with the class root made on demand.
    Resolved Handle(HKEY key) {
        Resolved result;
        if (!key) {
            result.error = ERROR_INVALID_HANDLE;
            return result;
        }
        if (auto root = RootId(key)) {
            result.id = *root;
            return result;
        }
        if (key == HKEY_CLASSES_ROOT) {
            // The classes root is the key Software\Classes below the local machine, created here
            // if missing, so even a reading call may write.
            auto software = CreatePath(kLocalMachineId, {"Software"});
            auto classes = software ? CreatePath(*software, {"Classes"}) : std::nullopt;
            if (!classes) {
                result.error = ERROR_CANTWRITE;
            } else {
                result.id = *classes;
            }
            return result;
        }
        // The set is searched for the pointer value alone, so a closed or foreign handle is turned
        // away without reading the memory it points to.
        if (!_store.handles.count(key)) {
            result.error = ERROR_INVALID_HANDLE;
            return result;
        }
        result.id = key->id;
        result.access = key->access;
        return result;
    }

    // Walks down one name at a time and stops at the first one missing. With no parts it returns
    // `from` without a look-up, so it does not prove that this row exists.
    std::optional<int64_t> FindPath(int64_t from, const std::vector<std::string_view>& parts) {
        int64_t id = from;
        for (const auto part : parts) {
            auto child = Child(id, part);
            if (!child)
                return std::nullopt;
            id = *child;
        }
        return id;
    }

    // Creates the missing keys of `parts` below `from`; sets `created` when the last one is new.
    std::optional<int64_t> CreatePath(int64_t from, const std::vector<std::string_view>& parts,
                                      bool* created = nullptr) {
        int64_t id = from;
        bool made = false;
        for (const auto part : parts) {
            // Cleared for each part, so that in the end it speaks for the last one. For
            // Software\App\Sub with only Software present, App and Sub are inserted and it ends
            // true; if Sub is there already, it ends false.
            made = false;
            if (auto child = Child(id, part)) {
                id = *child;
                continue;
            }
            sqlite3_stmt* s =
                Prepare("INSERT INTO keys(parent, name, fold, written) VALUES (?1, ?2, ?3, ?4)");
            if (!s)
                return std::nullopt;
            const std::string fold = Fold(part);
            sqlite3_bind_int64(s, 1, id);
            sqlite3_bind_text(s, 2, part.data(), static_cast<int>(part.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(s, 3, fold.data(), static_cast<int>(fold.size()), SQLITE_TRANSIENT);
            // A new key is stamped here because the triggers fire only for changes to values.
            sqlite3_bind_int64(s, 4, NowAsFileTime());
            const int rc = sqlite3_step(s);
            sqlite3_reset(s);
            if (rc != SQLITE_DONE) {
                LogFailure("create a key");
                return std::nullopt;
            }
            // `id` is the table's integer primary key and thus its rowid, so this is the new key
            // and the parent for the next part.
            id = sqlite3_last_insert_rowid(_db);
            made = true;
        }
        if (created)
            *created = made;
        return id;
    }

    bool Exec(const char* sql) { return sqlite3_exec(_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

    void LogFailure(const char* what) {
        SystemLog(std::string("Registry: cannot ") + what + ": " + sqlite3_errmsg(_db));
    }

private:
    std::lock_guard<std::mutex> _guard;
    Store& _store;
    sqlite3* _db;
};

// Either right is enough; the calls that delete keys ask this, while those that change values ask
// for KEY_SET_VALUE itself.
bool MayWrite(REGSAM access) {
    return (access & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY)) != 0;
}

// The handle belongs to the store until RegCloseKey or CloseLocked frees it. The access asked for
// is only recorded; later calls through the handle check it before they write.
HKEY NewHandle(Session& session, int64_t id, REGSAM access) {
    auto* handle = new HKEY__{id, access};
    session.store().handles.insert(handle);
    return handle;
}

// Copies `text` into a caller's buffer of `size` characters (terminator included); on return `size`
// holds the length without terminator, or the needed size with it when the buffer is too small.
LONG CopyName(const std::string& text, char* buffer, DWORD* size) {
    // For "Software", 8 characters, the buffer must hold 9. With room for 8 the call fails and
    // sets `size` to 9; on success it sets 8. A null buffer is treated as one that is too small.
    if (!size)
        return ERROR_INVALID_PARAMETER;
    if (!buffer || *size < text.size() + 1) {
        *size = static_cast<DWORD>(text.size() + 1);
        return ERROR_MORE_DATA;
    }
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    *size = static_cast<DWORD>(text.size());
    return ERROR_SUCCESS;
}

bool IsText(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// Hands a value's data to the caller: with no buffer only the size, with a small one ERROR_MORE_DATA.
LONG CopyData(DWORD type, const void* bytes, size_t length, BYTE* data, DWORD* size) {
    // A buffer without a size cannot be checked for room. With neither, the call succeeds and only
    // shows that the value exists.
    if (data && !size)
        return ERROR_INVALID_PARAMETER;
    if (!size)
        return ERROR_SUCCESS;
    // Read first, because `size` is overwritten with the true length on the next line, so a caller
    // whose buffer is too small learns what it needs.
    const DWORD capacity = *size;
    *size = static_cast<DWORD>(length);
    if (!data)
        return ERROR_SUCCESS;
    if (capacity < length)
        return ERROR_MORE_DATA;
    // An empty blob comes back from SQLite as a null pointer, which must not reach memcpy.
    if (length)
        std::memcpy(data, bytes, length);
    // Text stored without a terminator gets one if there is room: "abc" in a buffer of 10 has a
    // zero put in data[3], while `size` still says 3. In a buffer of exactly 3 it is returned
    // unterminated.
    if (IsText(type) && capacity > length &&
        (length == 0 || static_cast<const char*>(bytes)[length - 1] != '\0')) {
        data[length] = 0;
    }
    return ERROR_SUCCESS;
}

std::string ColumnText(sqlite3_stmt* s, int column) {
    // The text is fetched before its byte count, as fetching may convert the column and change the
    // count. The result is a copy because SQLite's pointer does not outlive the reset. NULL
    // becomes an empty string.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
    return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(s, column))) : std::string();
}

}  // namespace

std::string RegistryPath() {
    return GetUserFolder(UserFolder::kConfig) + "/registry.db";
}

bool RegistryInMemory() {
    auto& store = TheStore();
    std::lock_guard guard(store.lock);
    return store.InMemory();
}

// Open handles become invalid and must not be used again. A later registry call opens the database
// anew.
void CloseRegistry() {
    auto& store = TheStore();
    std::lock_guard guard(store.lock);
    store.CloseLocked();
}

}  // namespace fw

using fw::Session;

// Opens an existing key only. `*result` is null after any failure past the first check. The access
// is stored with the handle and not compared with that of `key`.
LONG RegOpenKeyEx(HKEY key, const char* sub_key, DWORD, REGSAM access, PHKEY result) {
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    Session session;
    if (!session.Ready())
        return ERROR_CANTOPEN;
    const auto from = session.Handle(key);
    if (from.error != ERROR_SUCCESS)
        return from.error;
    const auto id = session.FindPath(from.id, fw::SplitKeyPath(sub_key));
    if (!id) {
        // Tells a missing sub-key from a parent that was itself deleted while its handle was open.
        return session.KeyExists(from.id) ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
    }
    *result = fw::NewHandle(session, *id, access);
    return ERROR_SUCCESS;
}

LONG RegCreateKeyEx(HKEY key, const char* sub_key, DWORD, char*, DWORD, REGSAM access, void*, PHKEY result,
                    DWORD* disposition) {
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    Session session;
    if (!session.Ready())
        return ERROR_CANTOPEN;
    const auto from = session.Handle(key);
    if (from.error != ERROR_SUCCESS)
        return from.error;
    const auto parts = fw::SplitKeyPath(sub_key);
    // A key that exists is opened without a transaction and without the right to create, so only a
    // real creation needs KEY_CREATE_SUB_KEY.
    if (auto existing = session.FindPath(from.id, parts)) {
        *result = fw::NewHandle(session, *existing, access);
        if (disposition)
            *disposition = REG_OPENED_EXISTING_KEY;
        return ERROR_SUCCESS;
    }
    if (!(from.access & KEY_CREATE_SUB_KEY))
        return ERROR_ACCESS_DENIED;
    if (!session.KeyExists(from.id))
        return ERROR_KEY_DELETED;
    // IMMEDIATE takes the write lock before CreatePath looks again, so no other process can add
    // the same key between that look and the insert. The transaction also makes a path of several
    // new keys appear whole or not at all.
    if (!session.Exec("BEGIN IMMEDIATE")) {
        session.LogFailure("begin a transaction");
        return ERROR_CANTWRITE;
    }
    bool created = false;
    const auto id = session.CreatePath(from.id, parts, &created);
    if (!id || !session.Exec("COMMIT")) {
        // A failed COMMIT can leave the transaction open, and the connection is shared with later
        // calls, so it is ended here.
        session.Exec("ROLLBACK");
        return ERROR_CANTWRITE;
    }
    *result = fw::NewHandle(session, *id, access);
    // Another process may have made the key after the first search; CreatePath then finds it and
    // the caller is told that it was opened.
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
    if (fw::RootId(key) || key == HKEY_CLASSES_ROOT)
        return ERROR_SUCCESS;
    // Uses the store directly, without a Session, so that closing a handle never opens the
    // database.
    auto& store = fw::TheStore();
    std::lock_guard guard(store.lock);
    // Erasing comes before the delete and doubles as the test: a handle unknown or already closed
    // erases nothing and is refused.
    if (!key || !store.handles.erase(key))
        return ERROR_INVALID_HANDLE;
    delete key;
    return ERROR_SUCCESS;
}

LONG RegQueryValueEx(HKEY key, const char* value_name, DWORD*, DWORD* type, BYTE* data, DWORD* size) {
    Session session;
    if (!session.Ready())
        return ERROR_CANTOPEN;
    const auto from = session.Handle(key);
    if (from.error != ERROR_SUCCESS)
        return from.error;
    sqlite3_stmt* s = session.Prepare("SELECT type, data FROM key_values WHERE key = ?1 AND fold = ?2");
    if (!s)
        return ERROR_CANTREAD;
    const std::string fold = fw::Fold(value_name ? value_name : "");
    sqlite3_bind_int64(s, 1, from.id);
    sqlite3_bind_text(s, 2, fold.data(), static_cast<int>(fold.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(s);
    // SQLITE_DONE means that no such value exists; any other code is a failed read and must not be
    // reported as a missing value.
    if (rc != SQLITE_ROW) {
        sqlite3_reset(s);
        if (rc != SQLITE_DONE)
            return ERROR_CANTREAD;
        return session.KeyExists(from.id) ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
    }
    const auto value_type = static_cast<DWORD>(sqlite3_column_int64(s, 0));
    const void* bytes = sqlite3_column_blob(s, 1);
    const auto length = static_cast<size_t>(sqlite3_column_bytes(s, 1));
    // Set before the data is copied, so the caller learns the type even when its buffer is too
    // small.
    if (type)
        *type = value_type;
    // `bytes` belongs to the statement, so the copy must be made before the reset.
    const LONG result = fw::CopyData(value_type, bytes, length, data, size);
    sqlite3_reset(s);
    return result;
}

LONG RegSetValueEx(HKEY key, const char* value_name, DWORD, DWORD type, const BYTE* data, DWORD size) {
    if (!data && size != 0)
        return ERROR_INVALID_PARAMETER;
    // Numbers must have their exact width, 4 or 8 bytes, so readers of these types can rely on it.
    // Other types take any size.
    if ((type == REG_DWORD && size != 4) || (type == REG_QWORD && size != 8))
        return ERROR_INVALID_PARAMETER;
    Session session;
    if (!session.Ready())
        return ERROR_CANTOPEN;
    const auto from = session.Handle(key);
    if (from.error != ERROR_SUCCESS)
        return from.error;
    if (!(from.access & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    // Writing an existing value updates its row rather than replacing it. The row keeps its rowid,
    // and with it its place in RegEnumValue, while the name takes the latest spelling.
    sqlite3_stmt* s = session.Prepare(
        "INSERT INTO key_values(key, name, fold, type, data) VALUES (?1, ?2, ?3, ?4, ?5) "
        "ON CONFLICT(key, fold) DO UPDATE SET name = excluded.name, type = excluded.type, data = "
        "excluded.data");
    if (!s)
        return ERROR_CANTWRITE;
    const std::string name = value_name ? value_name : "";
    const std::string fold = fw::Fold(name);
    sqlite3_bind_int64(s, 1, from.id);
    sqlite3_bind_text(s, 2, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 3, fold.data(), static_cast<int>(fold.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(s, 4, type);
    // Binding a null pointer would store NULL, which the NOT NULL column refuses; a non-null
    // pointer with size 0 stores an empty blob.
    sqlite3_bind_blob(s, 5, size ? data : reinterpret_cast<const BYTE*>(""), static_cast<int>(size),
                      SQLITE_TRANSIENT);
    const int rc = sqlite3_step(s);
    // Only the extended code tells which constraint failed, and it is read before the reset can
    // touch it. A foreign key failure means that the key's row is gone.
    const int extended = sqlite3_extended_errcode(session.db());
    sqlite3_reset(s);
    if (rc != SQLITE_DONE) {
        if (extended == SQLITE_CONSTRAINT_FOREIGNKEY)
            return ERROR_KEY_DELETED;
        session.LogFailure("write a value");
        return ERROR_CANTWRITE;
    }
    return ERROR_SUCCESS;
}

LONG RegDeleteValue(HKEY key, const char* value_name) {
    Session session;
    if (!session.Ready())
        return ERROR_CANTOPEN;
    const auto from = session.Handle(key);
    if (from.error != ERROR_SUCCESS)
        return from.error;
    if (!(from.access & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    sqlite3_stmt* s = session.Prepare("DELETE FROM key_values WHERE key = ?1 AND fold = ?2");
    if (!s)
        return ERROR_CANTWRITE;
    const std::string fold = fw::Fold(value_name ? value_name : "");
    sqlite3_bind_int64(s, 1, from.id);
    sqlite3_bind_text(s, 2, fold.data(), static_cast<int>(fold.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    if (rc != SQLITE_DONE)
        return ERROR_CANTWRITE;
    // Counts the rows removed by the DELETE itself, not those its trigger stamps. The session's
    // lock keeps other threads from changing the count in between. A key that is gone also ends as
    // ERROR_FILE_NOT_FOUND.
    return sqlite3_changes(session.db()) > 0 ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

namespace {

// Removes one row and, through the cascading foreign keys, the whole tree and the values below it.
// Callers that must not lose sub-keys check first.
LONG DeleteKeyRow(Session& session, int64_t id) {
    sqlite3_stmt* s = session.Prepare("DELETE FROM keys WHERE id = ?1");
    if (!s)
        return ERROR_CANTWRITE;
    sqlite3_bind_int64(s, 1, id);
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    if (rc != SQLITE_DONE) {
        session.LogFailure("delete a key");
        return ERROR_CANTWRITE;
    }
    return ERROR_SUCCESS;
}

bool HasSubKeys(Session& session, int64_t id) { return session.AnyRow("SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1", id); }

// Root rows must stay: RootId hands out their ids without a look-up, and only the schema puts them
// back.
bool IsRootRow(int64_t id) {
    return id == fw::kCurrentUserId || id == fw::kLocalMachineId || id == fw::kUsersId;
}

}  // namespace

LONG RegDeleteKey(HKEY key, const char* sub_key) {
    Session session;
    if (!session.Ready())
        return ERROR_CANTOPEN;
    const auto from = session.Handle(key);
    if (from.error != ERROR_SUCCESS)
        return from.error;
    if (!fw::MayWrite(from.access))
        return ERROR_ACCESS_DENIED;
    const auto parts = fw::SplitKeyPath(sub_key);
    // Without a name the target would be the handle's own key, which this call does not delete.
    if (parts.empty())
        return ERROR_INVALID_PARAMETER;
    const auto id = session.FindPath(from.id, parts);
    if (!id)
        return ERROR_FILE_NOT_FOUND;
    // Refused because DeleteKeyRow would take the sub-keys along; RegDeleteTree is the call for
    // that.
    if (HasSubKeys(session, *id))
        return ERROR_ACCESS_DENIED;
    return DeleteKeyRow(session, *id);
}

LONG RegDeleteTree(HKEY key, const char* sub_key) {
    Session session;
    if (!session.Ready())
        return ERROR_CANTOPEN;
    const auto from = session.Handle(key);
    if (from.error != ERROR_SUCCESS)
        return from.error;
    if (!fw::MayWrite(from.access))
        return ERROR_ACCESS_DENIED;
    const auto parts = fw::SplitKeyPath(sub_key);
    const auto id = session.FindPath(from.id, parts);
    if (!id)
        return ERROR_FILE_NOT_FOUND;
    // A named sub-key goes together with its tree, and the single DELETE needs no explicit
    // transaction. With no name, the key stays and only its contents go.
    if (!parts.empty() && !IsRootRow(*id)) {
        return DeleteKeyRow(session, *id);
    }
    // Emptying a key that stays: its values and its sub-keys go, in one transaction.
    if (!session.Exec("BEGIN IMMEDIATE"))
        return ERROR_CANTWRITE;
    sqlite3_stmt* values = session.Prepare("DELETE FROM key_values WHERE key = ?1");
    sqlite3_stmt* keys = session.Prepare("DELETE FROM keys WHERE parent = ?1");
    bool ok = values && keys;
    if (ok) {
        sqlite3_bind_int64(values, 1, *id);
        sqlite3_bind_int64(keys, 1, *id);
        // One DELETE on the direct sub-keys is enough, since the cascade clears what lies deeper.
        // If the first statement fails, the second is not run and the transaction is rolled back.
        ok = sqlite3_step(values) == SQLITE_DONE && sqlite3_step(keys) == SQLITE_DONE;
        sqlite3_reset(values);
        sqlite3_reset(keys);
    }
    if (!ok || !session.Exec("COMMIT")) {
        session.Exec("ROLLBACK");
        return ERROR_CANTWRITE;
    }
    return ERROR_SUCCESS;
}

LONG RegEnumKeyEx(HKEY key, DWORD index, char* name, DWORD* name_size, DWORD*, char* class_name,
                  DWORD* class_size, FILETIME* last_write_time) {
    Session session;
    if (!session.Ready())
        return ERROR_CANTOPEN;
    const auto from = session.Handle(key);
    if (from.error != ERROR_SUCCESS)
        return from.error;
    // `index` is a position in the order of folded names at the time of the call. Deleting while
    // counting up skips keys: with a, b and c, deleting a after index 0 makes index 1 give c. A
    // deleted parent looks like one without sub-keys.
    sqlite3_stmt* s =
        session.Prepare("SELECT name, written FROM keys WHERE parent = ?1 ORDER BY fold LIMIT 1 OFFSET ?2");
    if (!s)
        return ERROR_CANTREAD;
    sqlite3_bind_int64(s, 1, from.id);
    sqlite3_bind_int64(s, 2, index);
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_ROW) {
        sqlite3_reset(s);
        return rc == SQLITE_DONE ? ERROR_NO_MORE_ITEMS : ERROR_CANTREAD;
    }
    const std::string found = fw::ColumnText(s, 0);
    fw::StoreFileTime(sqlite3_column_int64(s, 1), last_write_time);
    sqlite3_reset(s);
    // Key classes are not stored, so the caller gets an empty one of length 0.
    if (class_name && class_size && *class_size > 0) {
        class_name[0] = '\0';
    }
    if (class_size)
        *class_size = 0;
    return fw::CopyName(found, name, name_size);
}

LONG RegEnumValue(HKEY key, DWORD index, char* value_name, DWORD* value_name_size, DWORD*, DWORD* type,
                  BYTE* data, DWORD* data_size) {
    Session session;
    if (!session.Ready())
        return ERROR_CANTOPEN;
    const auto from = session.Handle(key);
    if (from.error != ERROR_SUCCESS)
        return from.error;
    // Ordered by rowid, so values come in the order in which they were first stored, unlike keys,
    // which come by name. Setting a value again does not move it.
    sqlite3_stmt* s = session.Prepare(
        "SELECT name, type, data FROM key_values WHERE key = ?1 ORDER BY rowid LIMIT 1 OFFSET ?2");
    if (!s)
        return ERROR_CANTREAD;
    sqlite3_bind_int64(s, 1, from.id);
    sqlite3_bind_int64(s, 2, index);
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_ROW) {
        sqlite3_reset(s);
        return rc == SQLITE_DONE ? ERROR_NO_MORE_ITEMS : ERROR_CANTREAD;
    }
    const std::string found = fw::ColumnText(s, 0);
    const auto value_type = static_cast<DWORD>(sqlite3_column_int64(s, 1));
    // Copied out because the reset invalidates the blob. An empty blob gives a null pointer and a
    // count of 0, hence an empty range.
    const std::vector<BYTE> bytes(
        static_cast<const BYTE*>(sqlite3_column_blob(s, 2)),
        static_cast<const BYTE*>(sqlite3_column_blob(s, 2)) + sqlite3_column_bytes(s, 2));
    sqlite3_reset(s);
    if (type)
        *type = value_type;
    const LONG name_result = fw::CopyName(found, value_name, value_name_size);
    // If the name does not fit, the data and its size are left untouched, though the type is
    // already set; the caller can repeat the same index with a larger buffer.
    if (name_result != ERROR_SUCCESS)
        return name_result;
    return fw::CopyData(value_type, bytes.data(), bytes.size(), data, data_size);
}

LONG RegQueryInfoKey(HKEY key, char* class_name, DWORD* class_size, DWORD*, DWORD* sub_keys,
                     DWORD* max_sub_key_length, DWORD* max_class_length, DWORD* values,
                     DWORD* max_value_name_length, DWORD* max_value_length, DWORD* security_descriptor_size,
                     FILETIME* last_write_time) {
    Session session;
    if (!session.Ready())
        return ERROR_CANTOPEN;
    const auto from = session.Handle(key);
    if (from.error != ERROR_SUCCESS)
        return from.error;
    // Checked first because the counting queries return a row of zeros even for a deleted key.
    if (!session.KeyExists(from.id))
        return ERROR_KEY_DELETED;
    // Casting the name to a blob makes length() count bytes rather than characters: "é" counts as
    // 2. Terminators are not included, so a buffer needs one more. coalesce turns the NULL that
    // max() gives for no rows into 0.
    sqlite3_stmt* k = session.Prepare(
        "SELECT count(*), coalesce(max(length(CAST(name AS BLOB))), 0) FROM keys WHERE parent = ?1");
    sqlite3_stmt* v = session.Prepare(
        "SELECT count(*), coalesce(max(length(CAST(name AS BLOB))), 0), coalesce(max(length(data)), 0) "
        "FROM key_values WHERE key = ?1");
    sqlite3_stmt* w = session.Prepare("SELECT written FROM keys WHERE id = ?1");
    if (!k || !v || !w)
        return ERROR_CANTREAD;
    sqlite3_bind_int64(k, 1, from.id);
    sqlite3_bind_int64(v, 1, from.id);
    sqlite3_bind_int64(w, 1, from.id);
    // The first failure stops the chain, so some statements may not have run; resetting those as
    // well does no harm.
    if (sqlite3_step(k) != SQLITE_ROW || sqlite3_step(v) != SQLITE_ROW || sqlite3_step(w) != SQLITE_ROW) {
        sqlite3_reset(k);
        sqlite3_reset(v);
        sqlite3_reset(w);
        return ERROR_CANTREAD;
    }
    if (sub_keys)
        *sub_keys = static_cast<DWORD>(sqlite3_column_int64(k, 0));
    if (max_sub_key_length)
        *max_sub_key_length = static_cast<DWORD>(sqlite3_column_int64(k, 1));
    if (values)
        *values = static_cast<DWORD>(sqlite3_column_int64(v, 0));
    if (max_value_name_length)
        *max_value_name_length = static_cast<DWORD>(sqlite3_column_int64(v, 1));
    if (max_value_length)
        *max_value_length = static_cast<DWORD>(sqlite3_column_int64(v, 2));
    fw::StoreFileTime(sqlite3_column_int64(w, 0), last_write_time);
    sqlite3_reset(k);
    sqlite3_reset(v);
    sqlite3_reset(w);
    if (class_name && class_size && *class_size > 0)
        class_name[0] = '\0';
    if (class_size)
        *class_size = 0;
    if (max_class_length)
        *max_class_length = 0;
    if (security_descriptor_size)
        *security_descriptor_size = 0;
    return ERROR_SUCCESS;
}

LONG RegFlushKey(HKEY key) {
    Session session;
    if (!session.Ready())
        return ERROR_CANTOPEN;
    if (session.Handle(key).error != ERROR_SUCCESS)
        return ERROR_INVALID_HANDLE;
    // Moves the whole log into the database file, not just this key, as far as that works without
    // waiting for other users. Its result is ignored, as the values are already committed to the
    // log.
    sqlite3_wal_checkpoint_v2(session.db(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    return ERROR_SUCCESS;
}

// Replaces each %NAME% whose variable is set. With HOME=/root, "%HOME%/x" becomes "/root/x".
// Inserted values are not searched again, and a sign without a partner stays as it is.
std::string ExpandEnvironmentStrings(const std::string& text) {
    std::string expanded;
    size_t at = 0;
    while (at < text.size()) {
        const auto open = text.find('%', at);
        if (open == std::string::npos)
            break;
        const auto close = text.find('%', open + 1);
        if (close == std::string::npos)
            break;
        expanded.append(text, at, open - at);
        const std::string name = text.substr(open + 1, close - open - 1);
        const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
        if (value) {
            expanded += value;
            at = close + 1;
        } else {
            // Unknown: keep the opening sign and look again from the closing one.
            expanded.append(text, open, close - open);
            // The closing sign may open the next name. In "100% of %HOME%" the first pair encloses
            // " of ", which is unknown, so the search resumes at the second sign and still expands
            // HOME.
            at = close;
        }
    }
    expanded.append(text, at, std::string::npos);
    return expanded;
}
