// quorjet: converts the table files of the current directory into scripts.
#include "batch/batch.h"

int main() { return quorjet::RunBatch(quorjet::SystemPlatform()); }
