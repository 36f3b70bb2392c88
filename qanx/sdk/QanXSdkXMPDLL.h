#pragma once
// The outside XMP library's 21 entry points, implemented on Exempi and linked
// into the program: the library that the XMP binding finds when it is given no
// folder. Texts are NUL-terminated UTF-8; a handle is one XMP data object.
//
// A get entry point takes a buffer and its capacity in *length and answers the
// value's length in *length; the value and its NUL are copied only when they
// fit, so a length of the capacity or more tells the caller how much room the
// value needs. Every entry point but Terminate and CloseHandle answers false
// when it failed.
#include <cstdint>

extern "C" {
bool QanXSdkXMPDLL_Initialize();
void QanXSdkXMPDLL_Terminate();
uintptr_t QanXSdkXMPDLL_CreateHandle();
void QanXSdkXMPDLL_CloseHandle(uintptr_t handle);
bool QanXSdkXMPDLL_GetProperty(uintptr_t handle, const char* schemaNS, const char* name, char* value,
                               uint32_t* length, uint32_t* options);
bool QanXSdkXMPDLL_SetProperty(uintptr_t handle, const char* schemaNS, const char* name, const char* value,
                               uint32_t options);
bool QanXSdkXMPDLL_DeleteProperty(uintptr_t handle, const char* schemaNS, const char* name);
bool QanXSdkXMPDLL_GetArrayItem(uintptr_t handle, const char* schemaNS, const char* arrayName, int32_t index,
                                char* value, uint32_t* length, uint32_t* options);
bool QanXSdkXMPDLL_SetArrayItem(uintptr_t handle, const char* schemaNS, const char* arrayName, int32_t index,
                                const char* value, uint32_t options);
bool QanXSdkXMPDLL_AppendArrayItem(uintptr_t handle, const char* schemaNS, const char* arrayName,
                                   uint32_t arrayOptions, const char* value, uint32_t itemOptions);
bool QanXSdkXMPDLL_DeleteArrayItem(uintptr_t handle, const char* schemaNS, const char* arrayName, int32_t index);
bool QanXSdkXMPDLL_GetStructField(uintptr_t handle, const char* schemaNS, const char* structName,
                                  const char* fieldNS, const char* fieldName, char* value, uint32_t* length,
                                  uint32_t* options);
bool QanXSdkXMPDLL_SetStructField(uintptr_t handle, const char* schemaNS, const char* structName,
                                  const char* fieldNS, const char* fieldName, const char* value, uint32_t options);
bool QanXSdkXMPDLL_DeleteStructField(uintptr_t handle, const char* schemaNS, const char* structName,
                                     const char* fieldNS, const char* fieldName);
bool QanXSdkXMPDLL_CatenateArrayItems(uintptr_t handle, const char* schemaNS, const char* arrayName,
                                      const char* separator, const char* quotes, uint32_t options, char* catenated,
                                      uint32_t* length);
bool QanXSdkXMPDLL_SeparateArrayItems(uintptr_t handle, const char* schemaNS, const char* arrayName,
                                      uint32_t options, const char* catenated);
bool QanXSdkXMPDLL_ParseFromBuffer(uintptr_t handle, const char* buffer, uint32_t count, uint32_t options);
bool QanXSdkXMPDLL_SerializeToBuffer(uintptr_t handle, char* buffer, uint32_t* length, uint32_t options,
                                     uint32_t padding, const char* newline, const char* indent, int32_t baseIndent);
bool QanXSdkXMPDLL_RegisterNamespace(uintptr_t handle, const char* namespaceURI, const char* suggestedPrefix,
                                     char* prefix, uint32_t* length);
bool QanXSdkXMPDLL_GetNamespacePrefix(uintptr_t handle, const char* namespaceURI, char* prefix, uint32_t* length);
bool QanXSdkXMPDLL_GetNamespaceURI(uintptr_t handle, const char* prefix, char* namespaceURI, uint32_t* length);
}

// The built-in library's entry point of that exported name, or null.
void* QanXSdkXMPDLLFunction(const char* name);
