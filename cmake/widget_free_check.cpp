// Linked with every object of selvo_base and nothing else: the link fails
// when one of them calls into the windows or Qt Widgets.
int main() { return 0; }
