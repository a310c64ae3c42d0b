// A bundle that lacks PtpiCreateTransport.
extern "C" int SomethingElse() { return 1; }
