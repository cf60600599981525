do classdef_cases, nostop
