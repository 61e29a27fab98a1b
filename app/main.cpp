// Vantrel Stamp: the main window and nothing else; no command line, no
// settings file.
#include "app/ui/main_form.h"

int main(int argc, char** argv) { return vantrel::RunVantrelStamp(argc, argv); }
