int sharedCode()
{
    return 0;
}
