// Velmora desktop: one native window showing the front end carried inside this executable.
#include "lib/run.hpp"

int main(int argc, char** argv) { return velmora::run(argc, argv); }
