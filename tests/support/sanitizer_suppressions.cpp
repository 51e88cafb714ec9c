// Linked into every test executable: the sanitizers look these up by name.
// The desktop libraries below the window toolkit (fontconfig, GLib, GTK,
// D-Bus) are not built for the sanitizers: they keep caches until exit and
// synchronise in ways the thread checker cannot see. Reports that start in
// them are about them, not about this program.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libdbus-1.so\n"
         "leak:libglib-2.0.so\n"
         "leak:libgobject-2.0.so\n"
         "leak:libgtk-3.so\n"
         "leak:libgdk-3.so\n"
         "leak:libpango\n"
         // psqlODBC loses a few hundred bytes of a prepared statement the
         // server refused, inside its SQLExecute; the handle itself is freed.
         "leak:psqlodbcw.so\n";
}

extern "C" const char* __tsan_default_suppressions() {
  return "race:libfontconfig.so\n"
         "race:libglib-2.0.so\n"
         "race:libgobject-2.0.so\n"
         "race:libgio-2.0.so\n"
         "race:libgtk-3.so\n"
         "race:libgdk-3.so\n"
         "race:libpango\n"
         "race:libdbus-1.so\n"
         "race:libatk\n"
         "called_from_lib:libfontconfig.so\n";
}
