#include "embed_ledger.hpp"

int main() { return embed_ledger(); }
