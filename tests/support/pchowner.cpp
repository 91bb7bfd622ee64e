// Owner of the test programs' precompiled headers: the header set is built with this
// program's flags and reused by every test program of its kind. Its main is the test main.
