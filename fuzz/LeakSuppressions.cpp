// Leaks the fuzz runs leave out because they are not ours: libgsf 1.14.50
// (Debian 12) gives up on a compound file whose directory names one entry
// twice ("ole_dirent_new: assertion '!seen_before->data[entry]' failed")
// without freeing the entries it made so far, some hundred bytes a file; the
// caller gets no storage back to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:gsf_infile_msole_new\n"; }
