// Weak stand-ins for the language file's loading and closing, whose
// implementation is being written alongside; removed when it is in the tree.
__attribute__((weak)) void LoadLanguage() {}
__attribute__((weak)) void CloseLanguage() {}
