// The SDK's optional ini file ("vantrel.ini"): a few tuning values, each with a default that applies
// when the file, the section or the key is missing. Values are read when needed; nothing is written.
#pragma once

// Where the file is looked for, in order: "vantrel.ini" in the working directory (or in the folder set
// here instead, when one is set) and the system path. Changing either forgets the remembered path.
void vtl_ini_set_config_dir(const char* dir);
void vtl_ini_set_system_path(const char* path);  // default "/etc/conf.d/quenlar/vantrel.ini"

// The first existing candidate, found on the first call and remembered (possibly empty).
const char* vtl_ini_path();
// The value in `buf`, the default when the file, section or key is missing, null when it does not fit.
const char* vtl_ini_get_string(const char* path, const char* section, const char* key, const char* def, char* buf,
                               int size);
int vtl_ini_get_int(const char* path, const char* section, const char* key, int def);

int vtl_ini_udt_mss();
int vtl_ini_conn_worker_thread_conn_num();
const char* vtl_ini_css_addr(char* buf, int size);
int vtl_ini_trans_port();
int vtl_ini_udt_recv_buf();
int vtl_ini_udt_send_buf();

// The lookup over text already in memory (what the file reader and the fuzz target call).
const char* vtl_ini_lookup_text(const char* text, int len, const char* section, const char* key, const char* def,
                                char* buf, int size);
