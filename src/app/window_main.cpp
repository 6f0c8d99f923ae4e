// kvelt: the program with its window.
#include "ui/qt/application.h"

int main(int argc, char** argv) { return kvelt::runWindowApplication(argc, argv); }
