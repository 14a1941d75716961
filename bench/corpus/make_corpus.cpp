// being written
int main(){}
