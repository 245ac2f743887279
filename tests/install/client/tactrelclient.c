/*
 * A program of libtactrelapi's users, built against the installed library:
 * it includes only the public header and prints the library's version.
 */
#include <tactrelapi.h>

#include <stdio.h>

int main(void)
{
    char version[256] = "";
    char error[256] = "";
    NWApiGetApiVersion(version);
    NWApiGetLastError(error, (int)sizeof error);
    printf("tactrelapi %s\n", version);
    return version[0] != '\0' ? 0 : 1;
}
